// SPDX-License-Identifier: MIT
// The window's texts in Japanese.
#include "messages/WindowWords.h"

namespace pelorin {

// Builds the window's Japanese texts once and hands out a reference to that one table. The first
// call fills the function's static, and later calls return the same object, which is const and so
// stays as built. Many entries are finished captions; others are templates whose numbered markers
// remain until a caller fills them, or fragments meant to be joined. The status line's later
// parts, for example, bring their own " | " in front, so they can follow statusSize directly, and
// saveKeptOld starts with a line break so it can follow another message.
const WindowWords& windowWords() {
  // Designated initializers must follow the order in which WindowWords declares its fields, and a
  // field left out would silently become an empty string, so a new field needs its text at the
  // matching place. Some characters are more than wording: & marks the menu letter, [*] in
  // fileTitle is where Qt shows that the window is modified, and the bars in the filters separate
  // names from patterns. In statusZoom the last % is literal: 150 gives " | 150%". The pieces of
  // openFilter join into one literal, so "*." and "webp" make "*.webp".
  static const WindowWords words{
      .ComEnd = QStringLiteral("終了"),
      .ComSave = QStringLiteral("保存"),
      .ComBack = QStringLiteral("戻す"),
      .ComExe = QStringLiteral("実行"),
      .ComStop = QStringLiteral("中止"),
      .Frame2 = QStringLiteral("♪変換後の色"),
      .OptUsr = QStringLiteral("任意"),
      .OptDfo = QStringLiteral("デフォルト"),
      .Frame1 = QStringLiteral("♪処理内容"),
      .OptChange = QStringLiteral("色変え"),
      .OptMask = QStringLiteral("マスク作成"),
      .Label4 = QStringLiteral("変換する色のRGB値を指定"),
      .LabelWait = QStringLiteral("処理中･･･"),
      .LabelR = QStringLiteral("R="),
      .LabelG = QStringLiteral("G="),
      .LabelB = QStringLiteral("B="),
      .MFile = QStringLiteral("ファイル (&F)"),
      .MOpen = QStringLiteral("開く (&O)..."),
      .MRecent = QStringLiteral("最近使ったファイル (&R)"),
      .MBuck = QStringLiteral("最初の状態に戻す (&B)"),
      .MEnd = QStringLiteral("終了 (&C)"),
      .MSave = QStringLiteral("保存 (&S)"),
      .SavePict = QStringLiteral("名前を付けて保存"),
      .SaveOpt = QStringLiteral("保存オプション"),
      .MEdit = QStringLiteral("編集 (&E)"),
      .CopyPicture = QStringLiteral("画像をコピー (&C)"),
      .PastePicture = QStringLiteral("貼り付けて開く (&P)"),
      .MView = QStringLiteral("表示 (&V)"),
      .MTool = QStringLiteral("ツール (&T)"),
      .MHelp = QStringLiteral("ヘルプ (&H)"),
      .ZoomIn = QStringLiteral("拡大 (&I)"),
      .ZoomOut = QStringLiteral("縮小 (&O)"),
      .ZoomOneToOne = QStringLiteral("等倍で表示 (&A)"),
      .ZoomFit = QStringLiteral("ウィンドウに合わせる (&W)"),
      .MatchOverlay = QStringLiteral("一致する画素を強調表示 (&M)"),
      .SetTolerance = QStringLiteral("許容差の設定 (&T)..."),
      .OpenHelp = QStringLiteral("ヘルプの起動"),
      .quitTitle = QStringLiteral("終了確認"),
      .quitQuestion = QStringLiteral("終了します。よろしいですか？"),
      .helpMissing = QStringLiteral("ヘルプ「%1」が見つかりません。"),
      .helpNoViewer =
          QStringLiteral("ヘルプ「%1」を開けませんでした。HTML を表示するプログラムが見つかりません。"),
      .toleranceTitle = QStringLiteral("許容差の設定"),
      .toleranceQuestion = QStringLiteral(
          "R、G、B のそれぞれがこの値まで違う色も一致とします。\n0 では同じ色だけが一致します。"),
      .runNoMemory = QStringLiteral("メモリが足りないため、%1 x %2 の画像を処理できませんでした。"),
      .openTitle = QStringLiteral("画像を開く"),
      .openFailed = QStringLiteral("「%1」を読み込めませんでした。\n%2"),
      .openIncomplete =
          QStringLiteral("「%1」は途中までしかありません。読み込めた部分だけを表示しています。"),
      .openFirstFrame =
          QStringLiteral("「%1」には複数のページまたはフレームがあります。最初の 1 枚だけを表示しています。"),
      .pasteTitle = QStringLiteral("貼り付け"),
      .pasteNothing = QStringLiteral("クリップボードに画像がありません。"),
      .saveTitle = QStringLiteral("画像を保存"),
      .saveFailed = QStringLiteral("「%1」を保存できませんでした。\n%2"),
      .saveKeptOld = QStringLiteral("\n元のファイルは変更されていません。"),
      .openFilter = QStringLiteral("画像ファイル|*.bmp;*.jpg;*.jpeg;*.jpe;*.jfif;*.gif;*.png;*.tif;*.tiff;*."
                                   "webp|すべてのファイル (*)|*|"),
      .bmpFilter = QStringLiteral("ビットマップファイル(.bmp)|*.bmp|"),
      .pngFilter = QStringLiteral("PNGファイル(.png)|*.png|"),
      .jpegFilter = QStringLiteral("JPEGファイル(.jpg)|*.jpg|"),
      .loading = QStringLiteral("読込中"),
      .saving = QStringLiteral("保存中"),
      .underWay = QStringLiteral("･･･"),
      .escStops = QStringLiteral("（Esc で中止）"),
      .statusSize = QStringLiteral("%1 × %2"),
      .statusPointer = QStringLiteral(" | (%1, %2) R=%3 G=%4 B=%5"),
      .statusZoom = QStringLiteral(" | %1%"),
      .statusTolerance = QStringLiteral(" | 許容差 %1"),
      .statusMatches = QStringLiteral(" | 一致 %1 ピクセル"),
      .title = QStringLiteral("Pelorin"),
      .fileTitle = QStringLiteral("%1[*] – Pelorin"),
      .FormOpt = QStringLiteral("圧縮オプション"),
      .OptBmp = QStringLiteral("BMP (BitMap)"),
      .OptPng = QStringLiteral("ＰＮＧ (Portable Network Graphics)"),
      .FramPng = QStringLiteral("PNG圧縮設定"),
      .Opt0_0 = QStringLiteral("通常"),
      .Opt0_1 = QStringLiteral("圧縮時間速い＆圧縮率は低い"),
      .Opt0_2 = QStringLiteral("最高圧縮率＆圧縮時間超遅い＆不可逆"),
      .OptJpg = QStringLiteral("ＪＰＥＧ (Joint Photographic Experts Group) "),
      .FramJpg = QStringLiteral("JPEG圧縮設定"),
      .Label1_0 = QStringLiteral("高画質・低圧縮"),
      .Label1_1 = QStringLiteral("低画質・高圧縮"),
      .OptBase = QStringLiteral("ベースラインタイプ"),
      .OptProg = QStringLiteral("プログレッシブタイプ"),
      .ComExit = QStringLiteral("終わる"),
      .unknownOption = QStringLiteral("不明なオプション「%1」です。"),
      .oneFileOnly = QStringLiteral("開けるファイルは一つだけです。"),
      .seeHelp = QStringLiteral("\n「pelorin --help」で使い方を表示します。\n"),
      .help = QStringLiteral("使い方: pelorin [ファイル]\n"
                             "画像を一色でマスクにしたり、色を置き換えたりするウィンドウを開きます。\n"
                             "ファイルを指定すると、ウィンドウにドロップしたときと同じように開きます。\n"
                             "\n"
                             "  -h, --help     この説明を表示して終了します\n"
                             "  -v, --version  バージョンを表示して終了します\n"),
  };
  // The reference stays valid until the program's statics are destroyed. Filling a template leaves
  // the table alone, because arg returns a new string. openFailed and saveFailed take two texts,
  // the first between quotation marks: a single arg(a, b) call fills both at once, while chained
  // calls would take a "%2" inside the first text for a marker.
  return words;
}

}  // namespace pelorin
