// SPDX-License-Identifier: MIT
#include "cli/CliLabels.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

#include "cli/CliMessages.h"
#include "cli/CliOptions.h"
#include "cli/CliPlan.h"
#include "codec/FileAccess.h"
#include "codec/PngSamples.h"
#include "core/Parallel.h"
#include "load/ReadPicture.h"
#include "process/Classify.h"
#include "save/PictureWriter.h"

namespace pelorin::cli {

namespace {

// How many masks of one picture split writes at the same time.
constexpr int kMasksAtOnce = 8;

// Control and None share the last line. completeClasses asks only once it has ruled out None.
QString nameFaultText(NameFault fault, Language language) {
  switch (fault) {
    case NameFault::Empty:
      return text(Msg::NameEmpty, language);
    case NameFault::Dots:
      return text(Msg::NameDots, language);
    case NameFault::Separator:
      return text(Msg::NameSeparator, language);
    case NameFault::Reserved:
      return text(Msg::NameReserved, language);
    case NameFault::Control:
    case NameFault::None:
      break;
  }
  return text(Msg::NameControl, language);
}

// NoClasses and None end at the last line, whose text names the file but no line in it. Text taken
// from the palette goes through printableName before it enters a message.
QString paletteFaultText(const QString& path, const PaletteFault& f, Language language) {
  const QString file = printableName(path);
  switch (f.kind) {
    case PaletteFault::Kind::NotUtf8:
      return text(Msg::PaletteNotUtf8, language).arg(file).arg(f.line);
    case PaletteFault::Kind::BadLine:
      return text(Msg::PaletteBadLine, language).arg(file).arg(f.line).arg(printableName(f.text));
    case PaletteFault::Kind::BadValue:
      return text(Msg::PaletteBadValue, language).arg(file).arg(f.line).arg(printableName(f.text));
    case PaletteFault::Kind::BadName:
      return text(Msg::PaletteBadName, language)
          .arg(file)
          .arg(f.line)
          .arg(printableName(f.text), nameFaultText(f.nameFault, language));
    case PaletteFault::Kind::NameTwice:
      return text(Msg::PaletteNameTwice, language)
          .arg(file)
          .arg(f.line)
          .arg(printableName(f.text))
          .arg(f.firstLine);
    case PaletteFault::Kind::TooMany:
      return text(Msg::PaletteTooMany, language).arg(file).arg(f.line);
    case PaletteFault::Kind::NoClasses:
    case PaletteFault::Kind::None:
      break;
  }
  return text(Msg::PaletteEmpty, language).arg(file);
}

// The path by which two names for one file compare equal, whether it exists yet or not.
QString identity(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  // canonicalFilePath is empty for a file that does not exist. The folder is then resolved instead
  // and the name added: if link points to /data, link/a.png becomes /data/a.png. If the folder is
  // missing too, the absolute path has to do, with no links resolved.
  if (!canonical.isEmpty()) return canonical;
  const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
  return (dir.isEmpty() ? info.absolutePath() : dir) + u'/' + info.fileName();
}

// The order is kept, because a class's number is its position here plus one.
std::vector<PackedColor> coloursOf(const std::vector<LabelClass>& classes) {
  std::vector<PackedColor> colours;
  colours.reserve(classes.size());
  for (const LabelClass& c : classes) colours.push_back(c.colour);
  return colours;
}

// The class map as the file holds it: up to 255 classes its bytes under a colour table, class k
// in its colour, and 0 (no class) and the numbers past the classes up to `largest` black.
QImage classMapOf(const QImage& map, const std::vector<LabelClass>& classes, int largest) {
  QImage indexed = map;
  // A colour table has at most 256 entries, so a 16-bit map goes out as plain numbers.
  if (indexed.format() == QImage::Format_Grayscale16) return indexed;
  indexed.reinterpretAsFormat(QImage::Format_Indexed8);
  // The table must reach the highest number the map can hold: 3 classes and a largest of 200 need
  // 201 entries, 0 to 200. Entry 0 stays black, and class k, counted from 1, is classes[k - 1].
  QList<QRgb> table(std::max(int(classes.size()), largest) + 1, qRgb(0, 0, 0));
  for (std::size_t k = 0; k < classes.size(); ++k)
    table[qsizetype(k + 1)] = rgb32FromPacked(classes[k].colour);
  indexed.setColorTable(table);
  return indexed;
}

// Works in place, on 16-bit samples for Grayscale16 and on bytes otherwise, so the new value must
// fit the map's sample size. The one call passes a class number, which the map has to hold anyway.
void giveValue(QImage& map, int from, int to) {
  for (int y = 0; y < map.height(); ++y) {
    if (map.format() == QImage::Format_Grayscale16) {
      auto* row = reinterpret_cast<std::uint16_t*>(map.scanLine(y));
      std::replace(row, row + map.width(), std::uint16_t(from), std::uint16_t(to));
    } else {
      uchar* row = map.scanLine(y);
      std::replace(row, row + map.width(), uchar(from), uchar(to));
    }
  }
}

// Writes the picture to the job's output, or into outcome.encoded for standard output.
void writeOut(const QImage& image, const FileJob& job, const CliOptions& options, FileOutcome& outcome,
              const std::atomic<bool>* stop) {
  const Language language = options.language;
  const SaveMode mode = options.force ? SaveMode::Replace : SaveMode::NoReplace;
  codec::Outcome written;
  if (options.toStdout()) {
    QBuffer buffer(&outcome.encoded);
    buffer.open(QIODevice::WriteOnly);
    written = writeSamplesPicture(image, options.save, buffer);
    // A failed encoding may have left part of a file in the buffer; it is dropped so that no
    // partial picture stays in the outcome.
    if (!written.ok()) outcome.encoded.clear();
  } else if (const QString folder = QFileInfo(job.output).path();
             !options.outDir.isEmpty() && !(outcome.error = makeOutputFolder(folder, language)).isEmpty()) {
    // The condition above has already stored the folder's error text in outcome.error, so just the
    // status is missing. Without an output directory, no folder is made here.
    outcome.status = codec::Status::WriteFailed;
    return;
  } else {
    written = saveSamplesFile(image, options.save, job.output, mode, stop);
  }
  if (!written.ok()) {
    outcome.error = text(Msg::CannotWrite, language)
                        .arg(options.toStdout() ? QStringLiteral("-") : printableName(job.output),
                             statusText(written, language));
    outcome.status = written.status;
  }
}

// Turns a class map back into a picture of class colours. It reads the PNG's raw samples, not a
// converted picture, because the sample values are the class numbers. A failure fills
// outcome.error and outcome.status and returns early.
FileOutcome colourFile(const FileJob& job, const CliOptions& options, FileOutcome outcome, int threads,
                       const std::atomic<bool>* stop) {
  const Language language = options.language;
  QImage map;
  codec::Outcome read;
  if (job.input == u"-") {
    QBuffer buffer;
    buffer.setData(job.data);
    buffer.open(QIODevice::ReadOnly);
    read = codec::readPngSamples(buffer, &map);
  } else {
    read = codec::readPngSamples(job.input, &map);
  }
  // Both statuses mean that the input cannot serve as a class map, which the user is told in those
  // words; other failures keep their own status text below.
  if (read.status == codec::Status::Unsupported || read.status == codec::Status::NotPicture) {
    outcome.error = text(Msg::CannotRead, language).arg(text(Msg::NotAClassMap, language));
    outcome.status = read.status;
    return outcome;
  }
  if (!read.ok()) {
    outcome.error = text(Msg::CannotRead, language).arg(statusText(read, language));
    outcome.status = read.status;
    return outcome;
  }
  const int classCount = int(options.labels.classes.size());
  outcome.width = map.width();
  outcome.height = map.height();
  // Slots 0 to classCount. The sum starts at 1, so pixels of no class do not count as matched; a
  // sum of 0 is a warning and the picture is still written.
  const std::vector<std::int64_t> counts = countClassValues(map, classCount + 1, threads);
  for (int k = 1; k <= classCount; ++k) outcome.matched += counts[std::size_t(k)];
  if (outcome.matched == 0) outcome.warnings << text(Msg::NothingOfTheClasses, language);
  const QImage colours = colourClassMap(map, coloursOf(options.labels.classes), qRgb(0, 0, 0), threads);
  if (colours.isNull()) {
    outcome.error =
        text(Msg::CannotRead, language).arg(statusText(codec::Outcome{codec::Status::NoMemory}, language));
    outcome.status = codec::Status::NoMemory;
    return outcome;
  }
  // Frees the map before encoding, so that it does not take up memory beside the coloured picture.
  map = QImage();
  writeOut(colours, job, options, outcome, stop);
  // One record for the whole file, with no class name: labelStatsLines prints the path, the size
  // and this total for colours.
  if (outcome.ok()) outcome.counts.push_back({job.output, QString(), 0, outcome.matched});
  return outcome;
}

}  // namespace

LabelCommand labelCommandFor(const QString& word) {
  if (word == u"split") return LabelCommand::Split;
  if (word == u"classes") return LabelCommand::Classes;
  if (word == u"colours") return LabelCommand::Colours;
  return LabelCommand::None;
}

// Keep this list in step with takeLabelOption, which returns no error for a name it does not know.
bool isLabelOption(const QString& name) {
  return name == u"--class" || name == u"--palette" || name == u"--unmatched" || name == u"--skip-empty";
}

// Returns the error text, or an empty string when the option was taken. labels.command must be set
// before the call, since --skip-empty and --unmatched are checked against it.
QString takeLabelOption(LabelOptions& labels, const QString& name, const QString& value, Language language) {
  if (name == u"--skip-empty") {
    if (labels.command != LabelCommand::Split) return text(Msg::OnlyWithSplit, language).arg(name);
    labels.skipEmpty = true;
  } else if (name == u"--unmatched") {
    if (labels.command != LabelCommand::Classes) return text(Msg::OnlyWithClasses, language).arg(name);
    bool ok = false;
    const int v = value.toInt(&ok, 10);
    // toInt accepts a leading plus sign, so that is turned away separately. 0 to 65535 is the
    // range of a 16-bit sample.
    if (!ok || v < 0 || v > 65535 || value.startsWith(u'+'))
      return text(Msg::BadUnmatched, language).arg(value);
    labels.unmatched = v;
    labels.unmatchedGiven = true;
  } else if (name == u"--class") {
    // Classes and palettes go into one list in the order given, with the flag telling a palette
    // file from a literal class. Nothing is parsed until completeClasses, and the order decides
    // the class numbers.
    labels.sources.push_back({false, value});
  } else if (name == u"--palette") {
    labels.sources.push_back({true, value});
  }
  return {};
}

// Returns the text of the first rule broken, or an empty string. Call it for a label command only:
// LabelCommand::None would be named as colours in the messages.
QString checkLabelOptions(const CliOptions& o, bool findGiven, bool writeGiven) {
  const Language language = o.language;
  const QString command = o.labels.command == LabelCommand::Split     ? QStringLiteral("split")
                          : o.labels.command == LabelCommand::Classes ? QStringLiteral("classes")
                                                                      : QStringLiteral("colours");
  if (findGiven) return text(Msg::FindNotWithLabels, language).arg(QStringLiteral("--find"), command);
  if (writeGiven) return text(Msg::FindNotWithLabels, language).arg(QStringLiteral("--write"), command);
  if (o.labels.sources.empty()) return text(Msg::NeedClasses, language);
  if (o.labels.command == LabelCommand::Classes && o.save.SaveFormat != SaveFormats::Png)
    return text(Msg::PngOnly, language);
  // split writes a file for each class, and standard output can carry just one.
  if (o.labels.command == LabelCommand::Split && o.toStdout()) return text(Msg::SplitNotToStdout, language);
  // colours looks up numbers and compares no colours, so a tolerance would have no effect.
  if (o.labels.command == LabelCommand::Colours && o.match.tolerance > 0)
    return text(Msg::OnlySplitClasses, language).arg(QStringLiteral("--tolerance"));
  return {};
}

// Builds the numbered class list from the sources in order: two --class options followed by a
// palette of three give classes 1 and 2, then 3 to 5. Names must differ across all sources, since
// split puts them into file names; two classes of one colour are not refused here. The list is
// cleared first, so a second call does not add to it. After an error it may hold the classes taken
// so far.
QString completeClasses(LabelOptions& labels, Language language) {
  labels.classes.clear();
  QSet<QString> names;
  for (const LabelOptions::Source& source : labels.sources) {
    std::vector<LabelClass> more;
    if (source.file) {
      QFile file(source.text);
      const QFileInfo info(source.text);
      QByteArray bytes;
      bool read = info.isFile() && file.open(QIODevice::ReadOnly);
      if (read) {
        bytes = file.readAll();
        // readAll returns what it got even when reading breaks off, so the error state is asked as
        // well; otherwise half a palette could pass as a shorter one.
        read = file.error() == QFileDevice::NoError;
      }
      if (!read) {
        // Works out why the read failed, from the plainest reason on: missing, a folder, not
        // readable. What fits none of these stays ReadFailed.
        codec::Status status = codec::Status::ReadFailed;
        if (!info.exists())
          status = codec::Status::NotFound;
        else if (info.isDir())
          status = codec::Status::IsFolder;
        else if (!info.isReadable())
          status = codec::Status::PermissionDenied;
        return text(Msg::CannotReadPalette, language)
            .arg(printableName(source.text), statusText(codec::Outcome{status}, language));
      }
      const PaletteRead palette = parsePalette(bytes);
      if (!palette.ok()) return paletteFaultText(source.text, palette.fault, language);
      more = palette.classes;
    } else {
      // The first equals sign parts name and colour, so a name given this way cannot contain one:
      // a=b=c is name a with colour text b=c. Spaces around both parts are dropped.
      const qsizetype eq = source.text.indexOf(u'=');
      if (eq < 0) return text(Msg::ClassNeedsName, language).arg(printableName(source.text));
      const QString name = source.text.left(eq).trimmed();
      if (const NameFault fault = classNameFault(name); fault != NameFault::None)
        return text(Msg::BadClassName, language).arg(printableName(name), nameFaultText(fault, language));
      const std::optional<PackedColor> colour = parseColour(source.text.mid(eq + 1).trimmed());
      if (!colour)
        return text(Msg::BadColour, language)
            .arg(QStringLiteral("--class"), printableName(source.text.mid(eq + 1)));
      more.push_back({name, *colour});
    }
    for (LabelClass& c : more) {
      if (names.contains(c.name)) return text(Msg::ClassTwice, language).arg(printableName(c.name));
      // Checked before adding, so exactly kMaxClasses classes are still accepted.
      if (int(labels.classes.size()) == kMaxClasses)
        return text(Msg::TooManyClasses, language).arg(kMaxClasses);
      names.insert(c.name);
      labels.classes.push_back(std::move(c));
    }
  }
  if (labels.classes.empty()) return text(Msg::NeedClasses, language);
  return {};
}

QString maskOutputFor(const CliOptions& options, const QString& input, const QString& name) {
  const QString ext = u'.' + extensionFor(options.save);
  if (!options.outFile.isEmpty()) {
    // Beside -o's name, in the folder as it was written.
    const QString folder = options.outFile.left(options.outFile.lastIndexOf(u'/') + 1);
    // completeBaseName drops only the last extension: out/pic.v2.png with class sky and PNG output
    // gives out/pic.v2-sky.png. Without a slash, lastIndexOf gives -1 and the folder is empty, so
    // the mask has a bare file name.
    return folder + QFileInfo(options.outFile).completeBaseName() + u'-' + name + ext;
  }
  QString path = outputFor(input, options);
  // Relies on outputFor ending in the suffix and then the extension, as both are cut off by length
  // alone. With suffix _m, out/a_m.png loses 6 characters and becomes out/a-sky_m.png: the class
  // name goes before the suffix.
  path.chop(options.suffix.size() + ext.size());
  return path + u'-' + name + options.suffix + ext;
}

// Starts from the plan for one output per input and replaces its outputs with one mask per class.
// Collisions are errors of the whole plan; an existing file or a mask that would land on an input
// refuses just its own job. The classes must be complete before this is called.
OutputPlan planSplit(const CliOptions& options) {
  const Language language = options.language;
  OutputPlan plan = planOutputs(options);
  if (!plan.errors.isEmpty()) return plan;
  QSet<QString> inputs;
  const QStringList& all = options.allInputs.isEmpty() ? options.inputs : options.allInputs;
  // Standard input is no file, so no mask can overwrite it.
  for (const QString& input : all)
    if (input != u"-") inputs.insert(identity(input));
  // Masks of every input, this shard's or not, so that every shard finds the same collisions.
  QHash<QString, QString> outputs;  // a mask's identity: the input it is of
  for (const QString& input : all)
    for (const LabelClass& c : options.labels.classes) {
      const QString path = maskOutputFor(options, input, c.name);
      const QString out = identity(path);
      // Different inputs can meet in one mask: base a with class b-c and base a-b with class c
      // both end in a-b-c. Identities are compared, so two spellings of one path collide as well.
      if (const auto earlier = outputs.constFind(out); earlier != outputs.constEnd())
        plan.errors << text(Msg::OutputsCollide, language)
                           .arg(printableName(*earlier), printableName(input), printableName(path));
      else
        outputs.insert(out, input);
    }
  if (!plan.errors.isEmpty()) {
    // A plan with errors carries no jobs, so nothing of it can be written.
    plan.jobs.clear();
    return plan;
  }
  for (FileJob& job : plan.jobs) {
    // The refusal or skip planOutputs found was for the one output split does not write.
    job.refusal.clear();
    bool allThere = true;
    for (const LabelClass& c : options.labels.classes) {
      MaskOutput mask{c.name, maskOutputFor(options, job.input, c.name), false};
      // The first reason for a refusal stands and later masks are not checked. They are still
      // added below, because masks[k] must stay the mask of class k + 1.
      if (job.refusal.isEmpty()) {
        // Tested before options.force is looked at, so forcing does not permit a mask to replace
        // an input.
        if (inputs.contains(identity(mask.path)))
          job.refusal = text(Msg::OutputIsInput, language);
        else if (!options.force && QFileInfo::exists(mask.path)) {
          if (options.skipExisting)
            mask.skip = true;
          else
            job.refusal = text(Msg::OutputExists, language).arg(printableName(mask.path));
        }
      }
      allThere = allThere && mask.skip;
      job.masks.push_back(std::move(mask));
    }
    job.output = job.masks.empty() ? QString() : job.masks.front().path;
    // With two of three masks present and skipExisting set, the job still runs and writes the
    // third; it is skipped only when all its masks are there.
    job.skip = job.refusal.isEmpty() && allThere;
  }
  return plan;
}

namespace {

// The job's picture: the file, or what standard input held.
PictureRead readInput(const FileJob& job) {
  if (job.input != u"-") return readPicture(job.input);
  QBuffer buffer;
  buffer.setData(job.data);
  buffer.open(QIODevice::ReadOnly);
  return readPicture(buffer);
}

// split: one mask a class from the class map, each where the plan put it.
void writeMasks(const FileJob& job, const CliOptions& options, const QImage& map,
                const std::vector<std::int64_t>& counts, FileOutcome& outcome, int threads,
                const std::atomic<bool>* stop) {
  // Index k stands for one class throughout: job.masks[k], value k + 1 in the map and counts[k +
  // 1]. The caller must therefore count at least one value more than there are masks.
  const Language language = options.language;
  const LabelOptions& labels = options.labels;
  const SaveMode mode = options.force ? SaveMode::Replace : SaveMode::NoReplace;
  // A job's masks differ only in the class name, which may hold no separator, so they share one
  // folder and the first path is enough to make it.
  if (!job.masks.empty())
    if (const QString folder = QFileInfo(job.masks.front().path).path();
        !options.outDir.isEmpty() && !(outcome.error = makeOutputFolder(folder, language)).isEmpty()) {
      outcome.status = codec::Status::WriteFailed;
      return;
    }
  // Several masks at once: each file's write waits on the disk at its end, and those waits
  // overlap. A mask's encoder shares the same cores.
  std::vector<QString> errors(job.masks.size());
  // Every vector has its full size before the threads start, and each task touches only slot k, so
  // no lock is needed.
  std::vector<codec::Status> statuses(job.masks.size(), codec::Status::Ok);
  std::vector<std::uint8_t> written(job.masks.size(), 0);  // one byte each: set from many threads
  // A mask written on another thread still counts as this file's written output.
  std::atomic<bool>* const notice = codec::commitsNotedIn();
  parallelFor(job.masks.size(), std::min(threads, kMasksAtOnce), [&](std::size_t k) {
    const MaskOutput& mask = job.masks[k];
    // Leaves the error empty and written[k] at 0; the loop at the end tells the two reasons apart
    // by mask.skip.
    if (mask.skip || (labels.skipEmpty && counts[k + 1] == 0)) return;
    const QImage bits = maskOfValue(map, int(k) + 1, 1);
    std::atomic<bool>* const before = codec::commitsNotedIn();
    codec::noteCommitsIn(notice);
    const codec::Outcome saved = bits.isNull() ? codec::Outcome{codec::Status::NoMemory, {}}
                                               : saveSamplesFile(bits, options.save, mask.path, mode, stop);
    // Puts back what this thread had noted before, as the thread may go on to other work after
    // this mask.
    codec::noteCommitsIn(before);
    if (!saved.ok()) {
      errors[k] = text(Msg::CannotWrite, language).arg(printableName(mask.path), statusText(saved, language));
      statuses[k] = saved.status;
    } else
      written[k] = 1;
  });
  for (std::size_t k = 0; k < job.masks.size(); ++k) {
    const MaskOutput& mask = job.masks[k];
    if (!errors[k].isEmpty()) {
      // The first failure in class order speaks for the file; the masks written stay.
      outcome.error = errors[k];
      outcome.status = statuses[k];
      return;
    }
    // A written mask is recorded with its path. One left out for having no pixels is recorded with
    // an empty path and 0, and one skipped because its file exists gets no record.
    if (written[k])
      outcome.counts.push_back({mask.path, mask.name, int(k) + 1, counts[k + 1]});
    else if (!mask.skip)
      outcome.counts.push_back({QString(), mask.name, int(k) + 1, 0});
  }
}

}  // namespace

// Runs one job of any label command. colours leaves early for colourFile; split and classes share
// reading, classifying and counting, and part only when it comes to writing. The order matters:
// the counts are taken before giveValue merges numbers, and the picture is released before the
// output is encoded.
FileOutcome processLabelFile(const FileJob& job, const CliOptions& options, int threads,
                             const std::atomic<bool>* stop) {
  const Language language = options.language;
  const LabelOptions& labels = options.labels;
  FileOutcome outcome = outcomeBeforeReading(job);
  if (!outcome.ok() || job.skip) return outcome;
  if (labels.command == LabelCommand::Colours)
    return colourFile(job, options, std::move(outcome), threads, stop);
  PictureRead loaded = readInput(job);
  if (!loaded.outcome.ok()) {
    outcome.error = text(Msg::CannotRead, language).arg(statusText(loaded.outcome, language));
    outcome.status = loaded.outcome.status;
    return outcome;
  }
  if (loaded.outcome.incomplete()) outcome.warnings << text(Msg::CutShort, language);
  const QImage& picture = loaded.picture;
  outcome.width = picture.width();
  outcome.height = picture.height();
  const int classCount = int(labels.classes.size());
  const ClassLookup lookup(coloursOf(labels.classes), options.match.tolerance);
  // Unmatched pixels given a class's number are counted apart first and merged after.
  const bool merged =
      labels.command == LabelCommand::Classes && labels.unmatched >= 1 && labels.unmatched <= classCount;
  // With 3 classes, --unmatched 2 classifies unmatched pixels as 0 and turns them into 2 later, so
  // that they are not counted as class 2. --unmatched 9 clashes with no class and is written
  // straight away. For split the value is 0.
  const int unmatched = labels.command == LabelCommand::Classes && !merged ? labels.unmatched : 0;
  QImage map;
  if (!classifyPicture(picture, lookup, unmatched, map, threads)) {
    outcome.error =
        text(Msg::CannotRead, language).arg(statusText(codec::Outcome{codec::Status::NoMemory}, language));
    outcome.status = codec::Status::NoMemory;
    return outcome;
  }
  // picture refers to loaded.picture and is null from here on, which is why the width and height
  // were taken above.
  loaded.picture = QImage();  // the map holds all that is needed from here on
  // One slot for each number up to the highest in use: 3 classes with --unmatched 9 need 10.
  const std::vector<std::int64_t> counts =
      countClassValues(map, std::max(classCount, labels.unmatched) + 1, threads);
  for (int k = 1; k <= classCount; ++k) outcome.matched += counts[std::size_t(k)];
  if (outcome.matched == 0) outcome.warnings << text(Msg::NothingOfTheClasses, language);

  if (labels.command == LabelCommand::Split) {
    writeMasks(job, options, map, counts, outcome, threads, stop);
    return outcome;
  }

  // Has to follow the counting: afterwards unmatched pixels cannot be told from those of the class
  // whose number they take.
  if (merged) giveValue(map, 0, labels.unmatched);
  writeOut(classMapOf(map, labels.classes, labels.unmatched), job, options, outcome, stop);
  if (!outcome.ok()) return outcome;
  // Classes without a pixel are listed too, with a count of 0.
  for (int k = 1; k <= classCount; ++k)
    outcome.counts.push_back(
        {job.output, labels.classes[std::size_t(k - 1)].name, k, counts[std::size_t(k)]});
  // The last record is for the unmatched pixels and has no name. When merged, their count is still
  // in slot 0, although the value reported is the class number they were given; two records then
  // share that value.
  outcome.counts.push_back(
      {job.output, QString(), labels.unmatched, counts[std::size_t(merged ? 0 : labels.unmatched)]});
  return outcome;
}

// Gives one tab-separated line per record. size already holds two columns, so split and colours
// have five: input, output, width, height and pixels. classes has seven, with the value and the
// class name before the pixels.
QString labelStatsLines(const FileOutcome& outcome, const CliOptions& options) {
  QString lines;
  const QString input = printableName(outcome.input);
  const QString size = QStringLiteral("%1\t%2").arg(outcome.width).arg(outcome.height);
  for (const LabelCount& c : outcome.counts) {
    const QString output = printableName(c.output);
    if (options.labels.command != LabelCommand::Classes)
      lines += QStringLiteral("%1\t%2\t%3\t%4\n").arg(input, output, size).arg(c.pixels);
    else
      lines += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                   .arg(input, output, size)
                   .arg(c.value)
                   .arg(printableName(c.name))
                   .arg(c.pixels);
  }
  return lines;
}

QString labelHelpText(Language language) { return text(Msg::LabelHelp, language); }

}  // namespace pelorin::cli
