// SPDX-License-Identifier: MIT
#include "cli/CliOptions.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <iterator>
#include <vector>

#include "cli/CliMessages.h"

namespace pelorin::cli {

namespace {

// Nothing for text that is no decimal number, for one outside min..max (both allowed), and for a
// leading plus sign, which toInt would accept.
std::optional<int> parseInt(const QString& text, int min, int max) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok || value < min || value > max || text.startsWith(u'+')) return std::nullopt;
  return value;
}

struct OptionRule {
  const char* name;  // as the user writes it in full; "-o" has no long form
  char letter;       // the short form, or 0
  bool takesValue;
};

// takeOptions compares these full names literally, so a new option needs a row here and a branch
// there; without the branch it would be accepted and have no effect. The order of rows does not
// matter.
constexpr OptionRule kOptionRules[] = {
    {"--find", 0, true},           {"--write", 0, true},       {"--tolerance", 0, true},
    {"--format", 0, true},         {"--png-level", 0, true},   {"--jpeg-quality", 0, true},
    {"--progressive", 0, false},   {"-o", 'o', true},          {"--out-dir", 0, true},
    {"--keep-folders", 0, false},  {"--suffix", 0, true},      {"--force", 0, false},
    {"--skip-existing", 0, false}, {"--files-from", 0, true},  {"--null", '0', false},
    {"--shard", 0, true},          {"--jobs", 0, true},        {"--stats", 0, false},
    {"--quiet", 'q', false},       {"--help", 'h', false},     {"--version", 0, false},
    {"--webp-quality", 0, true},   {"--keep-alpha", 0, false},
};

// The label commands' own options, known only to them: "--skip" stays --skip-existing for mask.
constexpr OptionRule kLabelOptionRules[] = {
    {"--class", 0, true}, {"--palette", 0, true}, {"--unmatched", 0, true}, {"--skip-empty", 0, false}};

// One option as written, under its full name, with its value.
struct GivenOption {
  QString name;
  QString value;
};

struct Tokens {
  QList<GivenOption> options;
  QStringList operands;
  QString error;  // the first word that could not be read as an option
  bool help = false;
  bool version = false;
};

// getopt_long's rules: options and operands in any order until "--"; "-" is an operand; short
// options grouped (-q0), a short option's value in the same word (-oFILE) or the next; a long
// option's after '=' or in the next word, and any unambiguous beginning of a long name for it.
Tokens tokenize(const QStringList& arguments, Language language, bool labelled) {
  auto say = [language](Msg id) { return text(id, language); };
  // The rule pointers below point into this vector, so it must not grow once the scan has begun.
  std::vector<OptionRule> rules(std::begin(kOptionRules), std::end(kOptionRules));
  if (labelled) rules.insert(rules.end(), std::begin(kLabelOptionRules), std::end(kLabelOptionRules));
  Tokens t;
  // Keeps the first error only and lets the scan go on, so that a --help further along is still
  // seen.
  const auto note = [&t](const QString& error) {
    if (t.error.isEmpty()) t.error = error;
  };
  // Sets the help and version flags only for a word read as an option: in "--suffix --help" the
  // second word is the suffix.
  const auto add = [&t](const OptionRule& rule, const QString& value) {
    const QString name = QString::fromLatin1(rule.name);
    if (name == u"--help") t.help = true;
    if (name == u"--version") t.version = true;
    t.options << GivenOption{name, value};
  };
  bool optionsEnded = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments.at(i);
    if (optionsEnded || !arg.startsWith(u'-') || arg == u"-") {
      t.operands << arg;
      continue;
    }
    if (arg == u"--") {
      optionsEnded = true;
      continue;
    }
    if (arg.startsWith(u"--")) {
      const qsizetype eq = arg.indexOf(u'=');
      // Split at the first '=', so "--out-dir=a=b" has the value "a=b".
      const QString written = eq < 0 ? arg : arg.left(eq);
      const OptionRule* rule = nullptr;
      QStringList candidates;
      for (const OptionRule& s : rules) {
        const QString name = QString::fromLatin1(s.name);
        if (!name.startsWith(u"--")) continue;
        // An exact name drops the candidates gathered so far, so an option whose name begins
        // another's could still be given.
        if (name == written) {
          rule = &s;
          candidates = {name};
          break;
        }
        if (name.startsWith(written)) {
          rule = &s;
          candidates << name;
        }
      }
      if (candidates.isEmpty()) {
        note(say(Msg::UnknownOption).arg(written));
        continue;
      }
      if (candidates.size() > 1) {
        // Sorted so that the message does not depend on the table's order: "--f" lists
        // --files-from, --find, --force, --format.
        candidates.sort();
        note(say(Msg::AmbiguousOption).arg(written, candidates.join(QStringLiteral(", "))));
        continue;
      }
      const QString name = QString::fromLatin1(rule->name);
      if (!rule->takesValue) {
        if (eq >= 0)
          note(say(Msg::TakesNoValue).arg(name));
        else
          add(*rule, {});
      } else if (eq >= 0) {
        // An empty value after '=' is still a value: "--suffix=" does not reach for the next word.
        add(*rule, arg.mid(eq + 1));
      } else if (i + 1 < arguments.size()) {
        // Takes the next word whatever it looks like, even one beginning with '-', and steps past
        // it so that it is not read again.
        add(*rule, arguments.at(++i));
      } else {
        note(say(Msg::NeedsValue).arg(name));
      }
      continue;
    }
    // A group of short options: each letter an option, until one that takes the rest as its value.
    for (qsizetype k = 1; k < arg.size(); ++k) {
      const QChar letter = arg.at(k);
      const OptionRule* rule = nullptr;
      for (const OptionRule& s : rules)
        if (s.letter != 0 && letter == QLatin1Char(s.letter)) rule = &s;
      if (!rule) {
        note(say(Msg::UnknownOption).arg(QStringLiteral("-") + letter));
        // The rest of the word is dropped, since it cannot be told whether it holds letters or a
        // value.
        break;
      }
      const QString shortName = QStringLiteral("-") + letter;
      if (!rule->takesValue) {
        add(*rule, {});
      } else if (k + 1 < arg.size()) {
        add(*rule, arg.mid(k + 1));
        break;
      } else if (i + 1 < arguments.size()) {
        // No break is needed: this branch is reached only at the word's last letter.
        add(*rule, arguments.at(++i));
      } else {
        note(say(Msg::NeedsValue).arg(shortName));
      }
    }
  }
  return t;
}

}  // namespace

// True for "photo.GIF", false for "photo.xyz" or a name with no extension, which chooseOutput lets
// fall back to PNG. A suffix that saveFormatNamed knows is never refused here, even if it is on
// the list.
bool namesUnwrittenFormat(const QString& path) {
  static const QStringList others = {QStringLiteral("gif"),  QStringLiteral("avif"), QStringLiteral("heic"),
                                     QStringLiteral("heif"), QStringLiteral("jxl"),  QStringLiteral("jp2"),
                                     QStringLiteral("j2k"),  QStringLiteral("ico"),  QStringLiteral("tga"),
                                     QStringLiteral("ppm"),  QStringLiteral("pgm"),  QStringLiteral("pbm"),
                                     QStringLiteral("pnm"),  QStringLiteral("psd"),  QStringLiteral("exr"),
                                     QStringLiteral("svg"),  QStringLiteral("pdf")};
  return !formatFromName(path) && others.contains(QFileInfo(path).suffix().toLower());
}

// Only what follows the last dot counts: "scan.v2.png" is asked for as "png".
std::optional<std::uint8_t> formatFromName(const QString& path) {
  return saveFormatNamed(QFileInfo(path).suffix());
}

QString extensionFor(const SaveSettings& settings) { return saveFormatExtension(settings.SaveFormat); }

// Empty entries are dropped, among them the one after a final separator: "a\r\n\nb\n" gives a and
// b. In a NUL-separated list line breaks and carriage returns stay part of the name.
QStringList splitFileList(const QByteArray& list, bool nulSeparated) {
  QStringList paths;
  for (QByteArray entry : list.split(nulSeparated ? '\0' : '\n')) {
    if (!nulSeparated && entry.endsWith('\r')) entry.chop(1);
    if (!entry.isEmpty()) paths << decodeLocalName(entry);
  }
  return paths;
}

// Deals the paths out in turn, shard counting from 1: shard 2 of 3 over five paths gets the second
// and the fifth. The shards are disjoint and together cover the list, provided each run sees the
// same list in the same order. A shard can be empty; shards must not be 0.
QStringList shardOf(const QStringList& all, int shard, int shards) {
  QStringList mine;
  for (qsizetype i = 0; i < all.size(); ++i)
    if (i % shards == shard - 1) mine << all.at(i);
  return mine;
}

namespace {

// What the options said beyond what they set at once: what decides the output's type and its
// settings, and which options were given at all.
struct OutputChoices {
  // These flags record that an option was given, which its value cannot show: "--jpeg-quality 88"
  // equals the default but must still be refused for a PNG.
  bool write = false;
  bool pngLevel = false;
  bool jpegQuality = false;
  bool progressive = false;
  bool shard = false;
  int level = 0;
  int quality = 88;
  // Below the 0 to 100 that parseInt lets through, so it also serves as the mark for "not given".
  int webpQuality = -1;  // lossless
  std::optional<std::uint8_t> format;
  QString formatWord;
};

// Takes each option into o and c; the first value that cannot be used gives its message.
QString takeOptions(const QList<GivenOption>& options, CliOptions& o, OutputChoices& c) {
  auto say = [&o](Msg id) { return text(id, o.language); };
  // Goes in command line order: a repeated --jobs or --out-dir keeps the last value, while --find
  // and --files-from add up. An error leaves o partly filled.
  for (const GivenOption& given : options) {
    const QString& name = given.name;
    const QString& value = given.value;
    if (isLabelOption(name)) {
      if (const QString error = takeLabelOption(o.labels, name, value, o.language); !error.isEmpty())
        return error;
    } else if (name == u"--progressive") {
      c.progressive = true;
    } else if (name == u"--force") {
      o.force = true;
    } else if (name == u"--skip-existing") {
      o.skipExisting = true;
    } else if (name == u"--stats") {
      o.stats = true;
    } else if (name == u"--null") {
      o.nulSeparated = true;
    } else if (name == u"--quiet") {
      o.quiet = true;
    } else if (name == u"--keep-folders") {
      o.keepFolders = true;
    } else if (name == u"--keep-alpha") {
      o.keepAlpha = true;
    } else if (name == u"--write" && (value.toLower() == u"transparent" || value.toLower() == u"none")) {
      // Handled before the general --write branch, which would hand these words to parseColour.
      o.writeTransparent = true;
      c.write = true;
    } else if (name == u"--find" || name == u"--write") {
      const std::optional<PackedColor> colour = parseColour(value);
      if (!colour) return say(Msg::BadColour).arg(name, value);
      if (name == u"--write") {
        o.write = *colour;
        c.write = true;
      } else {
        // Checked before the store, so that count never indexes past the end of the array.
        if (o.match.count == kMaxMatchColours) return say(Msg::TooManyColours).arg(kMaxMatchColours);
        o.match.colours[o.match.count++] = *colour;
      }
    } else if (name == u"--tolerance") {
      const std::optional<int> v = parseInt(value, 0, 255);
      if (!v) return say(Msg::BadTolerance).arg(value);
      o.match.tolerance = *v;
    } else if (name == u"--format") {
      c.format = saveFormatNamed(value);
      if (!c.format) return say(Msg::BadFormat).arg(value);
      // The word is kept as the user wrote it, for the message when it disagrees with the output's
      // name.
      c.formatWord = value;
    } else if (name == u"--png-level") {
      const std::optional<int> v = parseInt(value, 0, 2);
      if (!v) return say(Msg::BadPngLevel).arg(value);
      c.level = *v;
      c.pngLevel = true;
    } else if (name == u"--jpeg-quality") {
      const std::optional<int> v = parseInt(value, 1, 100);
      if (!v) return say(Msg::BadJpegQuality).arg(value);
      c.quality = *v;
      c.jpegQuality = true;
    } else if (name == u"--webp-quality") {
      const std::optional<int> v = parseInt(value, 0, 100);
      if (!v) return say(Msg::BadWebpQuality).arg(value);
      c.webpQuality = *v;
    } else if (name == u"-o") {
      o.outFile = value;
    } else if (name == u"--out-dir") {
      o.outDir = value;
    } else if (name == u"--suffix") {
      // The suffix may only alter a file name; a slash would turn part of it into a folder.
      if (value.contains(u'/')) return say(Msg::SuffixHasSlash).arg(value);
      o.suffix = value;
    } else if (name == u"--files-from") {
      o.filesFrom << value;
    } else if (name == u"--shard") {
      // At most nine digits a number, so toInt cannot overflow.
      static const QRegularExpression shape(QStringLiteral("^([0-9]{1,9})/([0-9]{1,9})$"));
      const QRegularExpressionMatch m = shape.match(value);
      // A value of the wrong shape leaves 0 in both, which the range test refuses along with "0/4"
      // and "5/4".
      const int k = m.hasMatch() ? m.captured(1).toInt() : 0, n = m.hasMatch() ? m.captured(2).toInt() : 0;
      if (k < 1 || n < 1 || k > n) return say(Msg::BadShard).arg(value);
      o.shard = k;
      o.shards = n;
      c.shard = true;
    } else if (name == u"--jobs") {
      const std::optional<int> v = parseInt(value, 1, 1024);
      if (!v) return say(Msg::BadJobs).arg(value);
      o.jobs = *v;
    }
  }
  return {};
}

// What to find, and where the outputs go.
QString checkTarget(const CliOptions& o, const OutputChoices& c) {
  auto say = [&o](Msg id) { return text(id, o.language); };
  const bool labelled = o.labels.command != LabelCommand::None;
  if (!labelled && o.match.count == 0) return say(Msg::NeedFind);
  // For a label command --find and --write go to checkLabelOptions, whose two flags say which was
  // given. checkTheRest can therefore pass false for both later.
  if (labelled && (o.match.count > 0 || c.write)) return checkLabelOptions(o, o.match.count > 0, c.write);
  // The label commands also run as PassKind::Mask, but with --write given they have already
  // returned above.
  if (c.write && o.pass == PassKind::Mask) return say(Msg::WriteOnlyWithChange);
  if (!o.outFile.isEmpty() && !o.outDir.isEmpty()) return say(Msg::OutAndOutDir);
  if (o.outFile.isEmpty() && o.outDir.isEmpty()) return say(Msg::NeedOutput);
  return {};
}

// The output's type and its settings.
QString chooseOutput(CliOptions& o, const OutputChoices& c) {
  auto say = [&o](Msg id) { return text(id, o.language); };
  // The file type: --format, else the -o name's extension, else PNG; the two must not disagree.
  const bool outputNamed = !o.outFile.isEmpty() && !o.toStdout();
  // A name such as x.gif would hold bytes of another format: refused unless --format says so.
  if (!c.format && outputNamed && namesUnwrittenFormat(o.outFile))
    return say(Msg::ExtensionNotWritten).arg(o.outFile, QFileInfo(o.outFile).suffix());
  // Stays empty for standard output, so there --format or the PNG default decides. It is empty for
  // x.gif too, which is why "-o x.gif --format png" passes the test below.
  const std::optional<std::uint8_t> named = outputNamed ? formatFromName(o.outFile) : std::nullopt;
  if (c.format && named && *c.format != *named)
    return say(Msg::FormatAgainstName).arg(c.formatWord, o.outFile);
  // From here on the type is settled, and a setting meant for another type is refused rather than
  // ignored.
  const std::uint8_t chosen = c.format ? *c.format : named ? *named : SaveFormats::Png;
  if (c.pngLevel && chosen != SaveFormats::Png)
    return say(Msg::OnlyWithPng).arg(QStringLiteral("--png-level"));
  if ((c.jpegQuality || c.progressive) && chosen != SaveFormats::Jpeg)
    return say(Msg::OnlyWithJpeg)
        .arg(c.jpegQuality ? QStringLiteral("--jpeg-quality") : QStringLiteral("--progressive"));
  if (c.webpQuality >= 0 && chosen != SaveFormats::Webp)
    return say(Msg::OnlyWithWebp).arg(QStringLiteral("--webp-quality"));
  // Transparency needs a file type that holds it.
  if (o.writeTransparent && (chosen == SaveFormats::Bmp || chosen == SaveFormats::Jpeg))
    return say(Msg::TransparentNeedsAlpha)
        .arg(chosen == SaveFormats::Bmp ? QStringLiteral("BMP") : QStringLiteral("JPEG"));
  // For WebP, SaveProgressive tells lossy (-1) from lossless (0): "--webp-quality 0" and no
  // quality at all both store a SaveLevel of 0. For JPEG the same field marks a progressive file,
  // and for PNG it stays 0.
  if (chosen == SaveFormats::Png)
    o.save = SaveSettings{
        .SaveFormat = SaveFormats::Png, .SaveLevel = std::uint8_t(c.level), .SaveProgressive = 0};
  else if (chosen == SaveFormats::Tiff)
    o.save = SaveSettings{.SaveFormat = SaveFormats::Tiff, .SaveLevel = 0, .SaveProgressive = 0};
  else if (chosen == SaveFormats::Webp)
    o.save = SaveSettings{.SaveFormat = SaveFormats::Webp,
                          .SaveLevel = std::uint8_t(std::max(c.webpQuality, 0)),
                          .SaveProgressive = std::int16_t(c.webpQuality >= 0 ? -1 : 0)};
  else if (chosen == SaveFormats::Jpeg)
    o.save = SaveSettings{.SaveFormat = SaveFormats::Jpeg,
                          .SaveLevel = std::uint8_t(c.quality),
                          .SaveProgressive = std::int16_t(c.progressive ? -1 : 0)};
  else
    o.save = SaveSettings{};
  return {};
}

// The options that do not go together, and the inputs, once every option is known.
QString checkTheRest(CliOptions& o, const OutputChoices& c) {
  auto say = [&o](Msg id) { return text(id, o.language); };
  if (o.labels.command != LabelCommand::None)
    if (const QString error = checkLabelOptions(o, false, false); !error.isEmpty()) return error;
  if (o.force && o.skipExisting) return say(Msg::ForceAndSkip);
  if (o.skipExisting && o.toStdout()) return say(Msg::SkipWithStdout);
  if (!o.suffix.isEmpty() && o.outDir.isEmpty()) return say(Msg::SuffixNeedsOutDir);
  if (o.keepFolders && o.outDir.isEmpty()) return say(Msg::KeepFoldersNeedsOutDir);
  // A shard may hold any number of inputs, while -o names a single output.
  if (c.shard && !o.outFile.isEmpty()) return say(Msg::ShardWithOut);
  if (o.nulSeparated && o.filesFrom.isEmpty()) return say(Msg::NulNeedsList).arg(QStringLiteral("-0"));
  if (o.filesFrom.isEmpty() && o.inputs.isEmpty()) return say(Msg::NoInput);
  // Standard input can be read only once, so it may serve as one list or as one picture, not both.
  if (o.filesFrom.count(QStringLiteral("-")) > 1) return say(Msg::OneStdin);
  if (o.filesFrom.contains(QStringLiteral("-")) && o.inputs.contains(QStringLiteral("-")))
    return say(Msg::StdinTwice);
  // What the whole list decides is checked now for the command line's own inputs too.
  if (o.filesFrom.isEmpty()) {
    // Works on a copy, because completeInputs replaces the inputs with this run's shard before its
    // last checks; on an error o keeps its full list.
    CliOptions check = o;
    if (const QString error = completeInputs(check, {}); !error.isEmpty()) return error;
    o = check;
  }
  return {};
}

}  // namespace

// Tokenizes first, then settles the command, then runs the four steps that fill and check
// result.options. The options are complete only when the action is Run; after Error they may be
// half filled.
ParseResult parseArguments(const QStringList& arguments, Language language) {
  ParseResult result;
  auto say = [language](Msg id) { return text(id, language); };
  auto fail = [&result](const QString& message) {
    result.action = ParseResult::Action::Error;
    result.error = message;
    return result;
  };
  if (arguments.isEmpty()) return fail(say(Msg::NoCommand));
  // --help and --version win wherever they stand among the options, but not after "--".
  const Tokens tokens =
      tokenize(arguments, language, labelCommandFor(arguments.first()) != LabelCommand::None);
  // Tested before the command and before tokens.error, so help is given even beside an unknown
  // command or a mistyped option.
  if (tokens.help || tokens.version) {
    result.action = tokens.help ? ParseResult::Action::Help : ParseResult::Action::Version;
    return result;
  }

  CliOptions& o = result.options;
  o.language = language;
  const QString command = arguments.first();
  if (command == u"mask")
    o.pass = PassKind::Mask;
  else if (command == u"change")
    o.pass = PassKind::Change;
  else if ((o.labels.command = labelCommandFor(command)) != LabelCommand::None)
    o.pass = PassKind::Mask;
  else
    return fail(say(Msg::UnknownCommand).arg(command));
  // Reported only after the command is known to be good, so a wrong command is named before a
  // wrong option.
  if (!tokens.error.isEmpty()) return fail(tokens.error);

  OutputChoices choices;
  // An accepted command word does not begin with '-', so as the first argument it is also the
  // first operand.
  o.inputs = tokens.operands.mid(1);  // after the command
  // The order matters: takeOptions fills o and choices, chooseOutput needs the output names from
  // it, and checkTheRest comes last because it may cut the inputs down to a shard. The first error
  // stops the later steps.
  QString error = takeOptions(tokens.options, o, choices);
  if (error.isEmpty()) error = checkTarget(o, choices);
  if (error.isEmpty()) error = chooseOutput(o, choices);
  if (error.isEmpty()) error = checkTheRest(o, choices);
  if (!error.isEmpty()) return fail(error);
  result.action = ParseResult::Action::Run;
  return result;
}

// Joins the command line's inputs with those read from lists, in that order. It overwrites
// o.inputs with the shard, so a second run on its own result would shard again; parseArguments has
// already run it when there is no --files-from.
QString completeInputs(CliOptions& o, const QStringList& listed) {
  auto say = [&o](Msg id) { return text(id, o.language); };
  QStringList all = o.inputs + listed;
  // Tested on the whole list, not the shard, so that every shard of a run refuses the same faulty
  // list.
  if (all.count(QStringLiteral("-")) > 1) return say(Msg::OneStdin);
  if (all.contains(QStringLiteral("-")) && o.filesFrom.contains(QStringLiteral("-")))
    return say(Msg::StdinTwice);
  o.inputs = o.shards > 1 ? shardOf(all, o.shard, o.shards) : all;
  o.allInputs = all;
  // From here only this shard's inputs count: another shard may hold the "-".
  if (o.inputs.contains(QStringLiteral("-")) && !o.outDir.isEmpty()) return say(Msg::StdinNeedsOut);
  // Also refuses -o when no input is left, for instance when the lists turned out empty.
  if (!o.outFile.isEmpty() && o.inputs.size() != 1) return say(Msg::OutOneInput);
  return {};
}

QString helpText(Language language) { return text(Msg::Help, language) + labelHelpText(language); }

}  // namespace pelorin::cli
