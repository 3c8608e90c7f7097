// SPDX-License-Identifier: MIT
// pelorin-cli's words in English.
#include "CliWords_p.h"

namespace pelorin::cli::words {

namespace {

// The compiler joins these literals into one string, so a line on the screen ends only where \n is
// written, and "\\\n" prints the backslash that continues the shell example. The sides under
// "Large pictures" repeat by hand what rowLimitsFor() returns for PNG, BMP, JPEG and TIFF; a
// change there has to be copied here and into the Japanese help. The --shard rule counts inputs
// from 0 but parts from 1: with N = 3, input 4 goes to part (4 mod 3) + 1 = 2, and inputs 0, 1 and
// 2 go to parts 1, 2 and 3.
constexpr char kHelp[] =
    "Usage:\n"
    "  pelorin-cli mask   --find COLOUR [OPTION...] (-o FILE | --out-dir DIR) INPUT...\n"
    "  pelorin-cli change --find COLOUR [--write COLOUR] [OPTION...] (-o FILE | --out-dir DIR) INPUT...\n"
    "\n"
    "mask   turns the pixels of the colours to find black and all others white.\n"
    "change turns the pixels of the colours to find into the --write colour (white when left out).\n"
    "Inputs are BMP, JPEG, GIF, PNG, TIFF or WebP, told by their content. The input - is standard input.\n"
    "Transparent pixels are flattened over white first: they are found and written as they look\n"
    "over a white page.\n"
    "\n"
    "Examples:\n"
    "  pelorin-cli mask --find red --tolerance 8 -o red-mask.png photo.jpg\n"
    "  pelorin-cli change --find white --write 230,230,230 --out-dir out scans/*.png\n"
    "  find scans -name '*.png' -print0 | pelorin-cli mask --find black --files-from - -0 \\\n"
    "      --keep-folders --skip-existing --out-dir masks\n"
    "\n"
    "Colours to find:\n"
    "  --find COLOUR         a colour to find; up to 16 times, a pixel matching any of them is found.\n"
    "                        COLOUR is R,G,B or rgb(R, G, B) (0..255 each), #RRGGBB, #RGB or an SVG\n"
    "                        colour name (red, navy)\n"
    "  --tolerance N         0..255: found when each of R, G and B differs by at most N (default 0, exact)\n"
    "  --write COLOUR        the colour change writes (default 255,255,255); transparent (or none):\n"
    "                        the found pixels become fully transparent (PNG, TIFF or WebP output)\n"
    "  --keep-alpha          carry the inputs' own transparency through instead of laying them over\n"
    "                        white (colours are still matched as they look over white)\n"
    "\n"
    "Outputs:\n"
    "  -o FILE               the output when there is one input; - is standard output\n"
    "  --out-dir DIR         the folder for the outputs: each named after its input, with the format's\n"
    "                        extension (.bmp, .png, .jpg, .tif, .webp)\n"
    "  --suffix TEXT         with --out-dir: TEXT added to each output's base name (a.png -> a-mask.png)\n"
    "  --keep-folders        with --out-dir: each output in its input's folders under DIR\n"
    "                        (scans/a/x.png -> DIR/scans/a/x.png); inputs must lie below the current\n"
    "                        folder. Without it two inputs of one name are an error\n"
    "  --format bmp|png|jpeg|tiff|webp\n"
    "                        the file type; without it the -o name's extension (.bmp, .png, .jpg,\n"
    "                        .jpeg, .tif, .tiff, .webp)\n"
    "                        decides, and anything else (another extension, -, --out-dir) gives PNG.\n"
    "                        A --format that contradicts the -o name's extension is an error\n"
    "  --png-level 0|1|2     PNG compression: 0 normal, 1 fast, 2 smallest and very slow (default 0)\n"
    "  --jpeg-quality 1..100 JPEG quality (default 88)\n"
    "  --progressive         progressive JPEG (default baseline)\n"
    "  --webp-quality 0..100 lossy WebP of this quality (default lossless). TIFF is Deflate, lossless\n"
    "  --force               replace outputs that exist\n"
    "  --skip-existing       leave outputs that exist untouched and count them as done\n"
    "\n"
    "Many files:\n"
    "  --files-from FILE     more inputs, one path a line (- reads standard input); several lists\n"
    "                        are read in the order given\n"
    "  -0, --null            with --files-from: the paths end with a NUL byte instead\n"
    "  --shard K/N           only the K-th of N parts of the inputs: input i (from 0) goes to part\n"
    "                        (i mod N) + 1, so N runs with K = 1..N take every input exactly once\n"
    "  --jobs N              files at the same time, at most (default: one per core; fewer when\n"
    "                        memory is short)\n"
    "\n"
    "Large pictures:\n"
    "  A PNG, JPEG, BMP or TIFF file written to a BMP, PNG (--png-level 0 or 1), JPEG or TIFF file\n"
    "  (neither of them -) is read, matched and written a band of rows at a time, never held whole,\n"
    "  and may be as large as its formats allow (PNG and BMP 2147483647 pixels a side, JPEG 65535, TIFF\n"
    "  4294967295). An interlaced PNG, a progressive JPEG and a run-length coded BMP still hold their\n"
    "  decoder's own buffer, and a JPEG written holds libjpeg's coefficients of the whole picture (3\n"
    "  bytes a pixel, 2 in grey). A change into PNG, JPEG or TIFF first reads its input as far as it\n"
    "  must to know the output's layout. Every other job, GIF and WebP among them, and --write\n"
    "  transparent and --keep-alpha into PNG or TIFF, holds the whole picture, of at most 268435456\n"
    "  pixels.\n"
    "\n"
    "Messages:\n"
    "  --stats               one line per file written on standard output (standard error with -o -):\n"
    "                        input, output, width, height, matched pixels, tab-separated, in input order\n"
    "  --quiet, -q           no progress line and no warnings; errors are still shown\n"
    "  --help, -h            this help\n"
    "  --version             the version\n"
    "  --                    ends the options: every later word is an input\n"
    "\n"
    "A long option may be shortened to any beginning that names it alone (tol for tolerance); short\n"
    "ones may be grouped (-qo FILE, -oFILE).\n"
    "Messages are in English, or in Japanese when the locale (LC_ALL, LC_MESSAGES, LANG) is Japanese.\n"
    "Exit status: 0 every file written or skipped, 1 a file could not be read or written,\n"
    "2 a bad option (nothing is processed), 128 + N stopped by signal N (no file is left half\n"
    "written; --skip-existing then does the rest).\n";

// Opens with an empty line, so that it stands apart from text printed before it. The class numbers
// explain the limits quoted: 0 means no class by default, so 8 bits number the classes 1..255 and
// a 256th needs 16-bit grey, which in turn ends at 65535. The tie rule makes the order of the
// classes matter: with tolerance 5, a pixel of red 10 lies 2 from both a class of red 8 and one of
// red 12, and goes to whichever was given first. A split of a.png with class road and suffix -m is
// named a-road-m, then the extension.
constexpr char kLabelHelp[] =
    "\n"
    "Label pictures (every class drawn in a colour of its own):\n"
    "  pelorin-cli split   (--class NAME=COLOUR | --palette FILE)... [OPTION...] INPUT...\n"
    "  pelorin-cli classes (--class NAME=COLOUR | --palette FILE)... [OPTION...] INPUT...\n"
    "  pelorin-cli colours (--class NAME=COLOUR | --palette FILE)... [OPTION...] INPUT...\n"
    "\n"
    "split   writes one mask a class, <input name>-<NAME><suffix>.<ext> in --out-dir (or\n"
    "        <-o's name>-<NAME>.<ext> beside -o), each as mask writes it, from one read.\n"
    "classes writes one class map: its pixel is the number of its class (1 for the first class\n"
    "        given, 0 for none), an 8-bit palette PNG in the classes' colours, 16-bit grey past 255.\n"
    "colours turns class maps (palette or grey PNGs) back into the classes' colours; numbers of no\n"
    "        class become black.\n"
    "  --class NAME=COLOUR   a class; COLOUR as for --find. Classes count in the order given\n"
    "  --palette FILE        classes from a file: NAME,R,G,B or NAME #RRGGBB a line; lines starting\n"
    "                        with # and blank lines are skipped. Up to 65535 classes in all\n"
    "  --tolerance N         a pixel belongs to a class when each of R, G and B differs by at most N;\n"
    "                        within N of several, to the nearest (by the largest of the three\n"
    "                        differences), and of equally near ones to the one given first\n"
    "  --skip-empty          split: leave out the masks in which nothing was found\n"
    "  --unmatched N         classes: the number for pixels of no class (default 0)\n"
    "  --stats               split: one line a mask (input, output, width, height, pixels found;\n"
    "                        the output is empty for a mask --skip-empty left out); classes: one line a\n"
    "                        class and one for the unmatched pixels (input, output, width, height,\n"
    "                        number, name, pixels; the name empty for the unmatched); colours: one\n"
    "                        line a file (input, output, width, height, pixels of a class)\n"
    "Class names are parts of file names: not empty, not . or .., without / \\ : * ? \" < > | and\n"
    "control characters.\n";

// Looked up by id, so the order of the entries is free, but kHelp and kLabelHelp have to be
// declared above it. The texts keep their %1..%4 markers, which text() returns unfilled; a marker
// added, dropped or renumbered here changes what the caller must supply, and the Japanese entry
// has to follow. Some entries are pieces of a sentence: SeeHelp starts with a space so that it can
// be appended, and NameEmpty to NameControl are worded as the reason that ends BadClassName or
// PaletteBadName. Palette messages about one line start with %1:%2, file and line; PaletteEmpty
// concerns the whole file and has only %1.
constexpr Entry kEntries[] = {
    {Msg::SeeHelp, " (see pelorin-cli --help)"},
    {Msg::NoCommand, "name the operation: mask, change, split, classes or colours"},
    {Msg::UnknownCommand, "unknown operation: %1 (mask, change, split, classes or colours)"},
    {Msg::UnknownOption, "unknown option: %1"},
    {Msg::AmbiguousOption, "option %1 is ambiguous: %2"},
    {Msg::TakesNoValue, "%1 takes no value"},
    {Msg::NeedsValue, "%1 needs a value"},
    {Msg::BadColour, "%1: not a colour: %2 (R,G,B with 0..255, #RRGGBB, #RGB or a colour name such as red)"},
    {Msg::TooManyColours, "--find can be given at most %1 times"},
    {Msg::BadFormat, "--format: not a format: %1 (bmp, png, jpeg, tiff, webp)"},
    {Msg::BadPngLevel, "--png-level: %1 is not 0, 1 or 2"},
    {Msg::BadJpegQuality, "--jpeg-quality: %1 is not 1..100"},
    {Msg::BadJobs, "--jobs: %1 is not 1..1024"},
    {Msg::BadTolerance, "--tolerance: %1 is not 0..255"},
    {Msg::BadShard, "--shard: %1 is not K/N with 1 <= K <= N"},
    {Msg::NeedFind, "name the colour to find with --find"},
    {Msg::WriteOnlyWithChange, "--write goes with change only"},
    {Msg::OnlyWithPng, "%1 goes with PNG output only"},
    {Msg::OnlyWithJpeg, "%1 goes with JPEG output only"},
    {Msg::OnlyWithWebp, "%1 goes with WebP output only"},
    {Msg::BadWebpQuality, "--webp-quality: %1 is not 0..100"},
    {Msg::TransparentNeedsAlpha,
     "--write transparent needs an output that holds transparency (PNG, TIFF or WebP); %1 cannot"},
    {Msg::FormatAgainstName, "--format %1 contradicts the output's extension: %2"},
    {Msg::ExtensionNotWritten,
     "-o %1: .%2 files are not written here (use .png, .jpg, .bmp, .tif or .webp, or name the type with "
     "--format)"},
    {Msg::NoInput, "name the input files"},
    {Msg::OutAndOutDir, "-o and --out-dir cannot be used together"},
    {Msg::OutOneInput, "-o needs exactly one input (for several, --out-dir)"},
    {Msg::NeedOutput, "name the output with -o FILE or --out-dir DIR"},
    {Msg::OneStdin, "standard input (-) can be an input only once"},
    {Msg::StdinNeedsOut, "standard input (-) has no name for --out-dir: use -o"},
    {Msg::StdinTwice, "--files-from - and the input - cannot both read standard input"},
    {Msg::SuffixNeedsOutDir, "--suffix goes with --out-dir only"},
    {Msg::SuffixHasSlash, "--suffix: %1 must not name a folder"},
    {Msg::ForceAndSkip, "--force and --skip-existing cannot be used together"},
    {Msg::SkipWithStdout, "--skip-existing does not go with -o -"},
    {Msg::ShardWithOut, "--shard goes with --out-dir, not -o"},
    {Msg::NulNeedsList, "%1 goes with --files-from only"},
    {Msg::CannotReadList, "cannot read the list %1: %2"},
    {Msg::CannotRead, "cannot read: %1"},
    {Msg::CannotWrite, "cannot write %1: %2"},
    {Msg::CannotMakeFolder, "cannot make the folder %1: %2"},
    {Msg::OutputIsInput,
     "the output is the input itself (to replace an input, name it with -o and add --force)"},
    {Msg::OutputsCollide, "%1 and %2 would both be written to %3 (--keep-folders keeps their folders apart)"},
    {Msg::KeepFoldersOutside,
     "--keep-folders: %1 is not inside the current folder (an absolute path, or .. that leaves it)"},
    {Msg::KeepFoldersNeedsOutDir, "--keep-folders goes with --out-dir only"},
    {Msg::OutputExists, "the output %1 exists (--force replaces it, --skip-existing leaves it)"},
    {Msg::CutShort, "the file is cut short or damaged; only what could be read was processed"},
    {Msg::FirstFrameOnly, "the file holds several pages or frames; only the first was processed"},
    {Msg::NothingMatched, "no pixel matched the colour to find"},
    {Msg::NothingMatchedJpeg,
     "no pixel matched the colour to find; JPEG shifts colours a little, so try --tolerance 8"},
    {Msg::StdinEmpty, "standard input is empty"},
    {Msg::CannotReadStdin, "cannot read standard input"},
    {Msg::CannotWriteStdout, "cannot write to standard output: %1"},
    {Msg::Stopped,
     "stopped by %1: %2 files done (%3 failed), %4 not done; run the same command with --skip-existing "
     "to do the rest"},
    {Msg::Progress, "%1 / %2 files  %3 s"},
    {Msg::Summary, "%1 files processed (%2 failed)  %3 s"},
    {Msg::Help, kHelp},
    {Msg::ClassNeedsName, "--class: %1 is not NAME=COLOUR"},
    {Msg::BadClassName, "--class: the name %1 cannot be used: %2"},
    {Msg::ClassTwice, "the class %1 is given twice"},
    {Msg::TooManyClasses, "more than %1 classes"},
    {Msg::NeedClasses, "name the classes with --class NAME=COLOUR or --palette FILE"},
    {Msg::FindNotWithLabels, "%1 does not go with %2: name the classes with --class or --palette"},
    {Msg::PngOnly, "classes writes PNG only"},
    {Msg::OnlyWithSplit, "%1 goes with split only"},
    {Msg::OnlyWithClasses, "%1 goes with classes only"},
    {Msg::OnlySplitClasses, "%1 goes with split and classes only"},
    {Msg::SplitNotToStdout, "split writes many files: not to standard output (-o -)"},
    {Msg::BadUnmatched, "--unmatched: %1 is not 0..65535"},
    {Msg::CannotReadPalette, "cannot read the palette %1: %2"},
    {Msg::PaletteNotUtf8, "%1:%2: not UTF-8 text"},
    {Msg::PaletteBadLine, "%1:%2: not NAME,R,G,B or NAME #RRGGBB: %3"},
    {Msg::PaletteBadValue, "%1:%2: %3 is not 0..255"},
    {Msg::PaletteBadName, "%1:%2: the name %3 cannot be used: %4"},
    {Msg::PaletteNameTwice, "%1:%2: the class %3 came already on line %4"},
    {Msg::PaletteTooMany, "%1:%2: more than 65535 classes"},
    {Msg::PaletteEmpty, "%1: no class in the palette"},
    {Msg::NameEmpty, "it is empty"},
    {Msg::NameDots, ". and .. name folders"},
    {Msg::NameSeparator, "it holds / or \\"},
    {Msg::NameReserved, "it holds one of : * ? \" < > |"},
    {Msg::NameControl, "it holds a control character"},
    {Msg::NotAClassMap, "not a class map (a palette or grey PNG)"},
    {Msg::NothingOfTheClasses, "no pixel is of any of the classes"},
    {Msg::LabelHelp, kLabelHelp},
};

}  // namespace

// Returns a pointer into constant data that lasts as long as the program: the caller must not free
// it and may keep it. Nothing is written, so calls from several threads need no lock. The text is
// UTF-8 and has to be decoded as such, which text() does with fromUtf8.
const char* english(Msg id) {
  // Walks the table from the top and stops at the first entry with this id, so if an id were
  // listed twice the later text would never be shown. The scan is linear, with a cost that grows
  // with the table, which is small for messages but would count in a loop over pixels. Entries are
  // taken by reference and only their ids are compared; the long help texts are not touched on the
  // way.
  for (const Entry& e : kEntries)
    if (e.id == id) return e.text;
  // Reached only for an id without an entry above. The compiler does not check that the table
  // covers Msg, so a new id needs its line added by hand; until then text() gives a null QString
  // for it, which prints as nothing.
  return nullptr;
}

}  // namespace pelorin::cli::words
