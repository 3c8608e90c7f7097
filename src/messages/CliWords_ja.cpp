// SPDX-License-Identifier: MIT
// pelorin-cli's words in Japanese, which it speaks under a Japanese locale.
#include "CliWords_p.h"

namespace pelorin::cli::words {

namespace {

// Some output lines are split over two literals, as in the --shard and --jobs entries: the first
// piece has no \n, so the second continues the same line. Adding one there would break the
// sentence on the screen. The characters take several bytes each in UTF-8 and usually two columns
// in a terminal, so the columns are lined up by display width, not by the length of the literal.
// Options, file names and values such as transparent stay in ASCII, since they are typed exactly
// so under either language. The line breaks need not match the English help, but the ranges and
// defaults must.
constexpr char kHelp[] =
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
    "大きな画像:\n"
    "  PNG、JPEG、BMP、TIFF のファイルを BMP、PNG (--png-level 0 か 1)、JPEG、TIFF のファイルに書き出す処理\n"
    "  (どちらも - でないもの) は、行の帯ごとに読み、照合し、書き出して、画像全体を保持しません。形式の許す\n"
    "  大きさまで扱えます (PNG と BMP は一辺 2147483647 ピクセル、JPEG は 65535、TIFF は 4294967295)。\n"
    "  インターレース PNG、プログレッシブ JPEG、ランレングス圧縮の BMP は、デコーダー自身のバッファーを\n"
    "  保持します。JPEG への書き出しでは、libjpeg が画像全体の係数 (1 ピクセル 3 バイト、グレーは 2 バイト)\n"
    "  を保持します。PNG、JPEG、TIFF への change は、出力の形式を決めるのに必要なところまで入力を先に一度\n"
    "  読みます。それ以外の処理 (GIF と WebP を含む) と、--write transparent、PNG か TIFF への --keep-alpha\n"
    "  は画像全体を保持し、268435456 ピクセルまでです。\n"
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

// Nearness between classes goes by the largest of the three differences, not by their sum. Take a
// pixel 10,10,10 with tolerance 5: a class 10,10,14 is off by 0, 0, 4 and a class 13,13,13 by 3,
// 3, 3. Both match, and the second wins with 3 against 4, although its sum is 9 against 4. For
// --stats, a mask left out by --skip-empty and the row of unmatched pixels keep their empty field,
// so the rows of one command have the same number of columns and can be split at the tabs.
constexpr char kLabelHelp[] =
    "\n"
    "ラベル画像 (クラスごとに決まった色で塗った画像):\n"
    "  pelorin-cli split   (--class 名前=色 | --palette FILE)... [オプション...] 入力...\n"
    "  pelorin-cli classes (--class 名前=色 | --palette FILE)... [オプション...] 入力...\n"
    "  pelorin-cli colours (--class 名前=色 | --palette FILE)... [オプション...] 入力...\n"
    "\n"
    "split   は1回の読み込みでクラスごとのマスクを書き出します。名前は --out-dir の中の\n"
    "        <入力名>-<名前><suffix>.<拡張子> (-o なら -o の名前-<名前>.<拡張子>)、形式は mask と同じです。\n"
    "classes はクラス番号の画像を1枚書き出します。ピクセルの値はクラスの番号 (最初に指定したクラスが 1、\n"
    "        どのクラスでもなければ 0)。クラスの色のパレットを持つ 8 ビット PNG、255 を超えると 16 "
    "ビットグレー。\n"
    "colours はクラス番号の画像 (パレットかグレーの PNG) をクラスの色に戻します。\n"
    "        どのクラスでもない番号は黒になります。\n"
    "  --class 名前=色       クラス。色は --find と同じ書き方。番号は指定した順です\n"
    "  --palette FILE        クラスの一覧ファイル: 1 行に 名前,R,G,B または 名前 #RRGGBB。\n"
    "                        # で始まる行と空行は読み飛ばします。全部で 65535 クラスまで\n"
    "  --tolerance N         R・G・B のそれぞれの差が N 以下ならそのクラスとします。複数のクラスに\n"
    "                        当てはまるときは最も近いもの (3 つの差のうち最大のもので比べる)、\n"
    "                        同じ近さなら先に指定したものです\n"
    "  --skip-empty          split: 何も見つからなかったマスクは書き出しません\n"
    "  --unmatched N         classes: どのクラスでもないピクセルの番号 (省略時 0)\n"
    "  --stats               split: マスクごとに 1 行 (入力、出力、幅、高さ、見つかったピクセル数。\n"
    "                        --skip-empty で書き出さなかったマスクは出力が空)。classes: クラスごとに 1 行と\n"
    "                        どのクラスでもないピクセルの 1 行 "
    "(入力、出力、幅、高さ、番号、名前、ピクセル数。\n"
    "                        どのクラスでもない行は名前が空)。colours: ファイルごとに 1 行 (入力、出力、\n"
    "                        幅、高さ、クラスのピクセル数)\n"
    "クラス名はファイル名の一部になります: 空、. と .. は不可、/ \\ : * ? \" < > | "
    "と制御文字は使えません。\n";

// Carries the same ids as the English table, and each entry uses the same marker numbers, because
// the caller fills them without knowing the language. Where a marker stands in the sentence is
// free: BadPngLevel has %1 in the middle of the English sentence and after the statement in the
// Japanese one. The name reasons, NameEmpty to NameControl, are short predicates that follow the
// colon in BadClassName and PaletteBadName, so they carry no subject and no full stop. SeeHelp
// keeps its leading space here too.
constexpr Entry kEntries[] = {
    {Msg::SeeHelp, " (pelorin-cli --help を参照)"},
    {Msg::NoCommand, "処理 (mask、change、split、classes、colours) を指定してください"},
    {Msg::UnknownCommand, "不明な処理です: %1 (mask、change、split、classes、colours)"},
    {Msg::UnknownOption, "不明なオプションです: %1"},
    {Msg::AmbiguousOption, "オプション %1 があいまいです: %2"},
    {Msg::TakesNoValue, "%1 は値を取りません"},
    {Msg::NeedsValue, "%1 に値がありません"},
    {Msg::BadColour,
     "%1 の色が正しくありません: %2 (R,G,B を 0～255 で、#RRGGBB、#RGB、または red などの色名)"},
    {Msg::TooManyColours, "--find は %1 回までです"},
    {Msg::BadFormat, "--format の値が正しくありません: %1 (bmp、png、jpeg、tiff、webp)"},
    {Msg::BadPngLevel, "--png-level の値が正しくありません: %1 (0、1、2)"},
    {Msg::BadJpegQuality, "--jpeg-quality の値が正しくありません: %1 (1～100)"},
    {Msg::BadJobs, "--jobs の値が正しくありません: %1 (1～1024)"},
    {Msg::BadTolerance, "--tolerance の値が正しくありません: %1 (0～255)"},
    {Msg::BadShard, "--shard の値が正しくありません: %1 (K/N、1 ≦ K ≦ N)"},
    {Msg::NeedFind, "--find で探す色を指定してください"},
    {Msg::WriteOnlyWithChange, "--write は change でだけ使えます"},
    {Msg::OnlyWithPng, "%1 は PNG で保存するときだけ使えます"},
    {Msg::OnlyWithJpeg, "%1 は JPEG で保存するときだけ使えます"},
    {Msg::OnlyWithWebp, "%1 は WebP で保存するときだけ使えます"},
    {Msg::BadWebpQuality, "--webp-quality の値が正しくありません: %1 (0～100)"},
    {Msg::TransparentNeedsAlpha,
     "--write transparent には透明を保存できる形式 (PNG、TIFF、WebP) が必要です。%1 では保存できません"},
    {Msg::FormatAgainstName, "--format %1 は出力の拡張子と食い違います: %2"},
    {Msg::ExtensionNotWritten,
     "-o %1: .%2 形式では保存できません (.png、.jpg、.bmp、.tif、.webp にするか --format "
     "で形式を指定してください)"},
    {Msg::NoInput, "入力ファイルを指定してください"},
    {Msg::OutAndOutDir, "-o と --out-dir は同時に使えません"},
    {Msg::OutOneInput, "-o は入力ファイルが1つのときだけ使えます (複数なら --out-dir)"},
    {Msg::NeedOutput, "出力先を -o FILE または --out-dir DIR で指定してください"},
    {Msg::OneStdin, "標準入力 (-) は1回しか入力にできません"},
    {Msg::StdinNeedsOut, "標準入力 (-) には --out-dir で使う名前がありません。-o を使ってください"},
    {Msg::StdinTwice, "--files-from - と入力 - の両方で標準入力は読めません"},
    {Msg::SuffixNeedsOutDir, "--suffix は --out-dir でだけ使えます"},
    {Msg::SuffixHasSlash, "--suffix にフォルダーは含められません: %1"},
    {Msg::ForceAndSkip, "--force と --skip-existing は同時に使えません"},
    {Msg::SkipWithStdout, "--skip-existing は -o - と同時に使えません"},
    {Msg::ShardWithOut, "--shard は -o でなく --out-dir と使ってください"},
    {Msg::NulNeedsList, "%1 は --files-from でだけ使えます"},
    {Msg::CannotReadList, "一覧 %1 を読み込めません: %2"},
    {Msg::CannotRead, "読み込めません: %1"},
    {Msg::CannotWrite, "%1 に書き込めません: %2"},
    {Msg::CannotMakeFolder, "フォルダー %1 を作れません: %2"},
    {Msg::OutputIsInput,
     "出力先が入力ファイルと同じです (入力を置き換えるには -o でその名前を指定し --force を付けてください)"},
    {Msg::OutputsCollide,
     "%1 と %2 の出力先がどちらも %3 になります (--keep-folders でフォルダーを分けられます)"},
    {Msg::KeepFoldersOutside,
     "--keep-folders: %1 は現在のフォルダーの中にありません (絶対パス、または外に出る ..)"},
    {Msg::KeepFoldersNeedsOutDir, "--keep-folders は --out-dir でだけ使えます"},
    {Msg::OutputExists,
     "出力ファイル %1 はすでにあります (置き換えるには --force、そのままにするには --skip-existing)"},
    {Msg::CutShort, "ファイルが途中で切れているか壊れています。読めた部分だけを処理しました"},
    {Msg::FirstFrameOnly, "ファイルには複数のページまたはフレームがあります。最初の 1 枚だけを処理しました"},
    {Msg::NothingMatched, "探す色のピクセルはありませんでした"},
    {Msg::NothingMatchedJpeg,
     "探す色のピクセルはありませんでした。JPEG は色が少しずれるので --tolerance 8 などを試してください"},
    {Msg::StdinEmpty, "標準入力が空です"},
    {Msg::CannotReadStdin, "標準入力を読み込めません"},
    {Msg::CannotWriteStdout, "標準出力に書き込めません: %1"},
    {Msg::Stopped,
     "%1 で中止しました: %2 ファイルを処理 (失敗 %3)、%4 ファイルは未処理です。同じコマンドを "
     "--skip-existing を付けて実行すると残りを処理します"},
    {Msg::Progress, "%1 / %2 ファイル  %3 秒"},
    {Msg::Summary, "%1 ファイルを処理しました (失敗 %2)  %3 秒"},
    {Msg::Help, kHelp},
    {Msg::ClassNeedsName, "--class の値が正しくありません: %1 (名前=色)"},
    {Msg::BadClassName, "--class の名前 %1 は使えません: %2"},
    {Msg::ClassTwice, "クラス %1 が2回指定されています"},
    {Msg::TooManyClasses, "クラスが %1 を超えています"},
    {Msg::NeedClasses, "クラスを --class 名前=色 または --palette FILE で指定してください"},
    {Msg::FindNotWithLabels, "%1 は %2 と使えません。クラスは --class か --palette で指定してください"},
    {Msg::PngOnly, "classes は PNG でだけ保存できます"},
    {Msg::OnlyWithSplit, "%1 は split でだけ使えます"},
    {Msg::OnlyWithClasses, "%1 は classes でだけ使えます"},
    {Msg::OnlySplitClasses, "%1 は split と classes でだけ使えます"},
    {Msg::SplitNotToStdout, "split は複数のファイルを書き出すので標準出力 (-o -) には書けません"},
    {Msg::BadUnmatched, "--unmatched の値が正しくありません: %1 (0～65535)"},
    {Msg::CannotReadPalette, "パレット %1 を読み込めません: %2"},
    {Msg::PaletteNotUtf8, "%1:%2: UTF-8 のテキストではありません"},
    {Msg::PaletteBadLine, "%1:%2: 名前,R,G,B または 名前 #RRGGBB ではありません: %3"},
    {Msg::PaletteBadValue, "%1:%2: %3 は 0～255 ではありません"},
    {Msg::PaletteBadName, "%1:%2: 名前 %3 は使えません: %4"},
    {Msg::PaletteNameTwice, "%1:%2: クラス %3 は %4 行目にもあります"},
    {Msg::PaletteTooMany, "%1:%2: クラスが 65535 を超えています"},
    {Msg::PaletteEmpty, "%1: パレットにクラスがありません"},
    {Msg::NameEmpty, "空です"},
    {Msg::NameDots, ". と .. はフォルダーを指します"},
    {Msg::NameSeparator, "/ か \\ を含みます"},
    {Msg::NameReserved, ": * ? \" < > | のどれかを含みます"},
    {Msg::NameControl, "制御文字を含みます"},
    {Msg::NotAClassMap, "クラス番号の画像 (パレットかグレーの PNG) ではありません"},
    {Msg::NothingOfTheClasses, "どのクラスのピクセルもありませんでした"},
    {Msg::LabelHelp, kLabelHelp},
};

}  // namespace

// The counterpart of english(), over this file's own kEntries: both tables have internal linkage,
// so the equal names do not clash. text() calls it only for Language::Japanese. The pointer refers
// to constant data, valid for the whole run and not to be freed.
const char* japanese(Msg id) {
  // Compares ids, not positions, so this table may be ordered differently from the English one
  // without mixing up messages. The first entry with the id decides.
  for (const Entry& e : kEntries)
    if (e.id == id) return e.text;
  // There is no fallback to the English text: an id entered only in the English table comes out as
  // null here, and as a null QString from text(). A new message therefore has to be added to both
  // tables together.
  return nullptr;
}

}  // namespace pelorin::cli::words
