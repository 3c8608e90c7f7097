// SPDX-License-Identifier: MIT
#include "cli/CliMessages.h"

#include "cli/CliTerminal.h"
#include "codec/FileAccess.h"

#include <iterator>

namespace pelorin::cli {

namespace {

struct Words {
  Msg id;
  const char* english;
  const char* japanese;
};

constexpr char kHelpEnglish[] =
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

constexpr char kHelpJapanese[] =
    "使い方:\n"
    "  pelorin-cli mask   --find 色 [オプション...] (-o FILE | --out-dir DIR) 入力...\n"
    "  pelorin-cli change --find 色 [--write 色] [オプション...] (-o FILE | --out-dir DIR) 入力...\n"
    "\n"
    "mask   は探す色のピクセルを黒に、それ以外を白にします。\n"
    "change は探す色のピクセルを --write の色 (省略時は白) に変えます。\n"
    "入力は BMP・JPEG・GIF・PNG・TIFF・WebP で、形式はファイルの中身で判断します。入力 - は標準入力です。\n"
    "透明なピクセルは先に白の上に重ねた色にします: 白い紙の上での見た目で探し、書き出します。\n"
    "\n"
    "例:\n"
    "  pelorin-cli mask --find red --tolerance 8 -o red-mask.png photo.jpg\n"
    "  pelorin-cli change --find white --write 230,230,230 --out-dir out scans/*.png\n"
    "  find scans -name '*.png' -print0 | pelorin-cli mask --find black --files-from - -0 \\\n"
    "      --keep-folders --skip-existing --out-dir masks\n"
    "\n"
    "探す色:\n"
    "  --find 色             探す色。16 回まで指定でき、どれかに合うピクセルが見つかったことになります。\n"
    "                        色は R,G,B または rgb(R, G, B) (それぞれ 0～255)、#RRGGBB、#RGB、\n"
    "                        SVG の色名 (red、navy など)\n"
    "  --tolerance N         0～255: R・G・B のそれぞれの差が N 以下なら見つけます (省略時 0、完全一致)\n"
    "  --write 色            change で書く色 (省略時 255,255,255)。transparent (または none) で\n"
    "                        見つかったピクセルを完全な透明にします (PNG、TIFF、WebP で保存)\n"
    "  --keep-alpha          入力の透明度を白に重ねずにそのまま出力へ残します\n"
    "                        (色の比較は今までどおり白に重ねた色で行います)\n"
    "\n"
    "出力:\n"
    "  -o FILE               入力が1つのときの出力ファイル。- は標準出力\n"
    "  --out-dir DIR         出力フォルダー。出力名は入力名に形式の拡張子 (.bmp、.png、.jpg、.tif、\n"
    "                        .webp) を付けたもの\n"
    "  --suffix TEXT         --out-dir で、出力の名前の拡張子の前に TEXT を加えます (a.png -> a-mask.png)\n"
    "  --keep-folders        --out-dir で、入力のフォルダー構成を DIR の下に作ります\n"
    "                        (scans/a/x.png -> DIR/scans/a/x.png)。入力は現在のフォルダーの下にあること。\n"
    "                        これがないと、同じ名前の入力が2つあるときは誤りです\n"
    "  --format bmp|png|jpeg|tiff|webp\n"
    "                        保存形式。省略すると -o の名前の拡張子 (.bmp、.png、.jpg、.jpeg、.tif、\n"
    "                        .tiff、.webp) で決まり、\n"
    "                        それ以外 (ほかの拡張子、-、--out-dir) は PNG。\n"
    "                        -o の名前の拡張子と食い違う --format は誤りです\n"
    "  --png-level 0|1|2     PNG の圧縮: 0 通常、1 速い、2 最高圧縮率・とても遅い (省略時 0)\n"
    "  --jpeg-quality 1..100 JPEG の画質 (省略時 88)\n"
    "  --progressive         プログレッシブ JPEG で保存 (省略時ベースライン)\n"
    "  --webp-quality 0..100 この画質の非可逆 WebP で保存 (省略時は可逆)。TIFF は Deflate の可逆圧縮\n"
    "  --force               既存の出力ファイルを置き換える\n"
    "  --skip-existing       既存の出力ファイルはそのままにし、処理済みとして数える\n"
    "\n"
    "多数のファイル:\n"
    "  --files-from FILE     入力の一覧。1 行に 1 つ (- は標準入力)。複数の一覧は指定した順に読みます\n"
    "  -0, --null            --files-from の一覧を改行でなく NUL で区切る\n"
    "  --shard K/N           入力を N 個に分けた K 番目だけを処理します。i 番目 (0 から) の入力は\n"
    "                        (i mod N) + 1 番目に入るので、K = 1～N の N 回ですべてをちょうど 1 "
    "回ずつ処理します\n"
    "  --jobs N              同時に処理するファイル数の上限 (省略時 CPU "
    "コア数。メモリが足りなければ減らします)\n"
    "\n"
    "表示:\n"
    "  --stats               書き出したファイルごとに 1 行を標準出力へ (-o - のときは標準エラー出力へ):\n"
    "                        入力、出力、幅、高さ、見つかったピクセル数をタブ区切りで、入力の順に\n"
    "  --quiet, -q           進行状況と警告を表示しない (エラーは表示します)\n"
    "  --help, -h            この説明を表示\n"
    "  --version             バージョンを表示\n"
    "  --                    オプションの終わり: 後の語はすべて入力です\n"
    "\n"
    "長いオプションは一つに決まる範囲で先頭だけに短くでき (tolerance を tol)、短いオプションは\n"
    "まとめられます (-qo FILE、-oFILE)。\n"
    "ロケール (LC_ALL、LC_MESSAGES、LANG) が日本語のとき表示は日本語、それ以外は英語です。\n"
    "終了コード: 0 すべて書き出したかスキップした、1 読めない・書けないファイルがあった、\n"
    "2 オプションの誤り (何も処理しません)、128 + N シグナル N で中止した (書きかけのファイルは\n"
    "残りません。--skip-existing を付けて実行すると残りを処理します)\n";

constexpr Words kWords[] = {
    {Msg::SeeHelp, " (see pelorin-cli --help)", " (pelorin-cli --help を参照)"},
    {Msg::NoCommand, "name the operation: mask, change, split, classes or colours",
     "処理 (mask、change、split、classes、colours) を指定してください"},
    {Msg::UnknownCommand, "unknown operation: %1 (mask, change, split, classes or colours)",
     "不明な処理です: %1 (mask、change、split、classes、colours)"},
    {Msg::UnknownOption, "unknown option: %1", "不明なオプションです: %1"},
    {Msg::AmbiguousOption, "option %1 is ambiguous: %2", "オプション %1 があいまいです: %2"},
    {Msg::TakesNoValue, "%1 takes no value", "%1 は値を取りません"},
    {Msg::NeedsValue, "%1 needs a value", "%1 に値がありません"},
    {Msg::BadColour, "%1: not a colour: %2 (R,G,B with 0..255, #RRGGBB, #RGB or a colour name such as red)",
     "%1 の色が正しくありません: %2 (R,G,B を 0～255 で、#RRGGBB、#RGB、または red などの色名)"},
    {Msg::TooManyColours, "--find can be given at most %1 times", "--find は %1 回までです"},
    {Msg::BadFormat, "--format: not a format: %1 (bmp, png, jpeg, tiff, webp)",
     "--format の値が正しくありません: %1 (bmp、png、jpeg、tiff、webp)"},
    {Msg::BadPngLevel, "--png-level: %1 is not 0, 1 or 2",
     "--png-level の値が正しくありません: %1 (0、1、2)"},
    {Msg::BadJpegQuality, "--jpeg-quality: %1 is not 1..100",
     "--jpeg-quality の値が正しくありません: %1 (1～100)"},
    {Msg::BadJobs, "--jobs: %1 is not 1..1024", "--jobs の値が正しくありません: %1 (1～1024)"},
    {Msg::BadTolerance, "--tolerance: %1 is not 0..255", "--tolerance の値が正しくありません: %1 (0～255)"},
    {Msg::BadShard, "--shard: %1 is not K/N with 1 <= K <= N",
     "--shard の値が正しくありません: %1 (K/N、1 ≦ K ≦ N)"},
    {Msg::NeedFind, "name the colour to find with --find", "--find で探す色を指定してください"},
    {Msg::WriteOnlyWithChange, "--write goes with change only", "--write は change でだけ使えます"},
    {Msg::OnlyWithPng, "%1 goes with PNG output only", "%1 は PNG で保存するときだけ使えます"},
    {Msg::OnlyWithJpeg, "%1 goes with JPEG output only", "%1 は JPEG で保存するときだけ使えます"},
    {Msg::OnlyWithWebp, "%1 goes with WebP output only", "%1 は WebP で保存するときだけ使えます"},
    {Msg::BadWebpQuality, "--webp-quality: %1 is not 0..100",
     "--webp-quality の値が正しくありません: %1 (0～100)"},
    {Msg::TransparentNeedsAlpha,
     "--write transparent needs an output that holds transparency (PNG, TIFF or WebP); %1 cannot",
     "--write transparent には透明を保存できる形式 (PNG、TIFF、WebP) が必要です。%1 では保存できません"},
    {Msg::FormatAgainstName, "--format %1 contradicts the output's extension: %2",
     "--format %1 は出力の拡張子と食い違います: %2"},
    {Msg::ExtensionNotWritten,
     "-o %1: .%2 files are not written here (use .png, .jpg, .bmp, .tif or .webp, or name the type with "
     "--format)",
     "-o %1: .%2 形式では保存できません (.png、.jpg、.bmp、.tif、.webp にするか --format "
     "で形式を指定してください)"},
    {Msg::NoInput, "name the input files", "入力ファイルを指定してください"},
    {Msg::OutAndOutDir, "-o and --out-dir cannot be used together", "-o と --out-dir は同時に使えません"},
    {Msg::OutOneInput, "-o needs exactly one input (for several, --out-dir)",
     "-o は入力ファイルが1つのときだけ使えます (複数なら --out-dir)"},
    {Msg::NeedOutput, "name the output with -o FILE or --out-dir DIR",
     "出力先を -o FILE または --out-dir DIR で指定してください"},
    {Msg::OneStdin, "standard input (-) can be an input only once", "標準入力 (-) は1回しか入力にできません"},
    {Msg::StdinNeedsOut, "standard input (-) has no name for --out-dir: use -o",
     "標準入力 (-) には --out-dir で使う名前がありません。-o を使ってください"},
    {Msg::StdinTwice, "--files-from - and the input - cannot both read standard input",
     "--files-from - と入力 - の両方で標準入力は読めません"},
    {Msg::SuffixNeedsOutDir, "--suffix goes with --out-dir only", "--suffix は --out-dir でだけ使えます"},
    {Msg::SuffixHasSlash, "--suffix: %1 must not name a folder", "--suffix にフォルダーは含められません: %1"},
    {Msg::ForceAndSkip, "--force and --skip-existing cannot be used together",
     "--force と --skip-existing は同時に使えません"},
    {Msg::SkipWithStdout, "--skip-existing does not go with -o -",
     "--skip-existing は -o - と同時に使えません"},
    {Msg::ShardWithOut, "--shard goes with --out-dir, not -o",
     "--shard は -o でなく --out-dir と使ってください"},
    {Msg::NulNeedsList, "%1 goes with --files-from only", "%1 は --files-from でだけ使えます"},
    {Msg::CannotReadList, "cannot read the list %1: %2", "一覧 %1 を読み込めません: %2"},
    {Msg::CannotRead, "cannot read: %1", "読み込めません: %1"},
    {Msg::CannotWrite, "cannot write %1: %2", "%1 に書き込めません: %2"},
    {Msg::CannotMakeFolder, "cannot make the folder %1: %2", "フォルダー %1 を作れません: %2"},
    {Msg::OutputIsInput,
     "the output is the input itself (to replace an input, name it with -o and add --force)",
     "出力先が入力ファイルと同じです (入力を置き換えるには -o でその名前を指定し --force を付けてください)"},
    {Msg::OutputsCollide, "%1 and %2 would both be written to %3 (--keep-folders keeps their folders apart)",
     "%1 と %2 の出力先がどちらも %3 になります (--keep-folders でフォルダーを分けられます)"},
    {Msg::KeepFoldersOutside,
     "--keep-folders: %1 is not inside the current folder (an absolute path, or .. that leaves it)",
     "--keep-folders: %1 は現在のフォルダーの中にありません (絶対パス、または外に出る ..)"},
    {Msg::KeepFoldersNeedsOutDir, "--keep-folders goes with --out-dir only",
     "--keep-folders は --out-dir でだけ使えます"},
    {Msg::OutputExists, "the output %1 exists (--force replaces it, --skip-existing leaves it)",
     "出力ファイル %1 はすでにあります (置き換えるには --force、そのままにするには --skip-existing)"},
    {Msg::CutShort, "the file is cut short or damaged; only what could be read was processed",
     "ファイルが途中で切れているか壊れています。読めた部分だけを処理しました"},
    {Msg::FirstFrameOnly, "the file holds several pages or frames; only the first was processed",
     "ファイルには複数のページまたはフレームがあります。最初の 1 枚だけを処理しました"},
    {Msg::NothingMatched, "no pixel matched the colour to find", "探す色のピクセルはありませんでした"},
    {Msg::NothingMatchedJpeg,
     "no pixel matched the colour to find; JPEG shifts colours a little, so try --tolerance 8",
     "探す色のピクセルはありませんでした。JPEG は色が少しずれるので --tolerance 8 などを試してください"},
    {Msg::StdinEmpty, "standard input is empty", "標準入力が空です"},
    {Msg::CannotReadStdin, "cannot read standard input", "標準入力を読み込めません"},
    {Msg::CannotWriteStdout, "cannot write to standard output: %1", "標準出力に書き込めません: %1"},
    {Msg::Stopped,
     "stopped by %1: %2 files done (%3 failed), %4 not done; run the same command with --skip-existing "
     "to do the rest",
     "%1 で中止しました: %2 ファイルを処理 (失敗 %3)、%4 ファイルは未処理です。同じコマンドを "
     "--skip-existing を付けて実行すると残りを処理します"},
    {Msg::Progress, "%1 / %2 files  %3 s", "%1 / %2 ファイル  %3 秒"},
    {Msg::Summary, "%1 files processed (%2 failed)  %3 s", "%1 ファイルを処理しました (失敗 %2)  %3 秒"},
    {Msg::Help, kHelpEnglish, kHelpJapanese},
};

}  // namespace

QString text(Msg id, Language language) {
  for (const Words& w : kWords)
    if (w.id == id) return QString::fromUtf8(language == Language::Japanese ? w.japanese : w.english);
  return {};
}

QString printableName(const QString& name) {
  const TerminalCharset* charset = terminalCharset();
  if (!charset) return codec::displayPath(name);
  return codec::displayPath(name, [charset](char32_t c) { return charset->holds(c); });
}

QString decodeLocalName(const QByteArray& bytes) { return codec::decodePath(bytes); }

}  // namespace pelorin::cli
