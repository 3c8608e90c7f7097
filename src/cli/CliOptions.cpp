#include "cli/CliOptions.h"

#include <QRegularExpression>

namespace pelorin::cli {

namespace {

std::optional<int> parseInt(const QString& text, int min, int max) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok || value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace

std::optional<PackedColor> parseColour(const QString& text) {
  static const QRegularExpression hex(QStringLiteral("^#([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})$"));
  if (const QRegularExpressionMatch m = hex.match(text); m.hasMatch())
    return packRgb(m.captured(1).toInt(nullptr, 16), m.captured(2).toInt(nullptr, 16),
                   m.captured(3).toInt(nullptr, 16));
  const QStringList parts = text.split(u',');
  if (parts.size() != 3) return std::nullopt;
  int channel[3];
  for (int i = 0; i < 3; ++i) {
    const QString part = parts.at(i).trimmed();
    if (part.isEmpty() || part.startsWith(u'+') || part.startsWith(u'-')) return std::nullopt;
    const std::optional<int> v = parseInt(part, 0, 255);
    if (!v) return std::nullopt;
    channel[i] = *v;
  }
  return packRgb(channel[0], channel[1], channel[2]);
}

QString extensionFor(const SaveSettings& settings) {
  switch (settings.SaveFormat) {
    case SaveFormats::Png:
      return QStringLiteral("png");
    case SaveFormats::Jpeg:
      return QStringLiteral("jpg");
    default:
      return QStringLiteral("bmp");
  }
}

ParseResult parseArguments(const QStringList& arguments) {
  ParseResult result;
  auto fail = [&result](const QString& message) {
    result.action = ParseResult::Action::Error;
    result.error = message;
    return result;
  };
  if (arguments.isEmpty()) return fail(QStringLiteral("処理 (mask または change) を指定してください"));
  for (const QString& a : arguments) {
    if (a == u"--help" || a == u"-h") {
      result.action = ParseResult::Action::Help;
      return result;
    }
    if (a == u"--version") {
      result.action = ParseResult::Action::Version;
      return result;
    }
  }

  CliOptions& o = result.options;
  const QString command = arguments.first();
  if (command == u"mask")
    o.pass = PassKind::Mask;
  else if (command == u"change")
    o.pass = PassKind::Change;
  else
    return fail(QStringLiteral("不明な処理です: %1 (mask または change)").arg(command));

  bool haveFind = false, haveWrite = false, haveLevel = false, haveQuality = false, haveProgressive = false;
  int pngLevel = 0, jpegQuality = 88;
  QString format = QStringLiteral("bmp");
  bool optionsEnded = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString arg = arguments.at(i);
    if (optionsEnded || !arg.startsWith(u'-') || arg == u"-") {
      o.inputs << arg;
      continue;
    }
    if (arg == u"--") {
      optionsEnded = true;
      continue;
    }
    // Options take their value as the next word or after '='.
    QString name = arg, value;
    bool inlineValue = false;
    if (const qsizetype eq = arg.indexOf(u'='); arg.startsWith(u"--") && eq > 0) {
      name = arg.left(eq);
      value = arg.mid(eq + 1);
      inlineValue = true;
    }
    auto takeValue = [&]() -> bool {
      if (inlineValue) return true;
      if (i + 1 >= arguments.size()) return false;
      value = arguments.at(++i);
      return true;
    };
    const bool flag = name == u"--progressive" || name == u"--force" || name == u"--quiet" || name == u"-q";
    if (flag) {
      if (inlineValue) return fail(QStringLiteral("%1 は値を取りません").arg(name));
      if (name == u"--progressive")
        haveProgressive = true;
      else if (name == u"--force")
        o.force = true;
      else
        o.quiet = true;
      continue;
    }
    static const QStringList valued = {QStringLiteral("--find"),         QStringLiteral("--write"),
                                       QStringLiteral("--format"),       QStringLiteral("--png-level"),
                                       QStringLiteral("--jpeg-quality"), QStringLiteral("-o"),
                                       QStringLiteral("--out-dir"),      QStringLiteral("--jobs")};
    if (!valued.contains(name)) return fail(QStringLiteral("不明なオプションです: %1").arg(name));
    if (!takeValue()) return fail(QStringLiteral("%1 に値がありません").arg(name));

    if (name == u"--find" || name == u"--write") {
      const std::optional<PackedColor> c = parseColour(value);
      if (!c)
        return fail(QStringLiteral("%1 の色が正しくありません: %2 (R,G,B を 0～255 で、または #RRGGBB)")
                        .arg(name, value));
      (name == u"--find" ? o.find : o.write) = *c;
      (name == u"--find" ? haveFind : haveWrite) = true;
    } else if (name == u"--format") {
      format = value.toLower();
      if (format != u"bmp" && format != u"png" && format != u"jpeg" && format != u"jpg")
        return fail(QStringLiteral("--format の値が正しくありません: %1 (bmp、png、jpeg)").arg(value));
    } else if (name == u"--png-level") {
      const std::optional<int> v = parseInt(value, 0, 2);
      if (!v) return fail(QStringLiteral("--png-level の値が正しくありません: %1 (0、1、2)").arg(value));
      pngLevel = *v;
      haveLevel = true;
    } else if (name == u"--jpeg-quality") {
      const std::optional<int> v = parseInt(value, 1, 100);
      if (!v) return fail(QStringLiteral("--jpeg-quality の値が正しくありません: %1 (1～100)").arg(value));
      jpegQuality = *v;
      haveQuality = true;
    } else if (name == u"-o") {
      o.outFile = value;
    } else if (name == u"--out-dir") {
      o.outDir = value;
    } else if (name == u"--jobs") {
      const std::optional<int> v = parseInt(value, 1, 1024);
      if (!v) return fail(QStringLiteral("--jobs の値が正しくありません: %1 (1 以上)").arg(value));
      o.jobs = *v;
    }
  }

  if (!haveFind) return fail(QStringLiteral("--find で探す色を指定してください"));
  if (haveWrite && o.pass == PassKind::Mask) return fail(QStringLiteral("--write は change でだけ使えます"));
  const bool png = format == u"png", jpeg = format == u"jpeg" || format == u"jpg";
  if (haveLevel && !png) return fail(QStringLiteral("--png-level は --format png でだけ使えます"));
  if ((haveQuality || haveProgressive) && !jpeg)
    return fail(QStringLiteral("%1 は --format jpeg でだけ使えます")
                    .arg(haveQuality ? QStringLiteral("--jpeg-quality") : QStringLiteral("--progressive")));
  if (png)
    o.save = SaveSettings{1, std::uint8_t(pngLevel), 0};
  else if (jpeg)
    o.save = SaveSettings{2, std::uint8_t(jpegQuality), std::int16_t(haveProgressive ? -1 : 0)};
  else
    o.save = SaveSettings{};

  if (o.inputs.isEmpty()) return fail(QStringLiteral("入力ファイルを指定してください"));
  if (!o.outFile.isEmpty() && !o.outDir.isEmpty())
    return fail(QStringLiteral("-o と --out-dir は同時に使えません"));
  if (!o.outFile.isEmpty() && o.inputs.size() > 1)
    return fail(QStringLiteral("-o は入力ファイルが1つのときだけ使えます (複数なら --out-dir)"));
  if (o.outFile.isEmpty() && o.outDir.isEmpty())
    return fail(QStringLiteral("出力先を -o FILE または --out-dir DIR で指定してください"));
  result.action = ParseResult::Action::Run;
  return result;
}

QString helpText() {
  return QStringLiteral(
      "使い方:\n"
      "  pelorin-cli mask   --find R,G,B [オプション] 入力...\n"
      "  pelorin-cli change --find R,G,B [--write R,G,B] [オプション] 入力...\n"
      "\n"
      "mask   は探す色とまったく同じ色のピクセルを黒に、それ以外を白にします。\n"
      "change は探す色とまったく同じ色のピクセルを --write の色 (省略時は白) に変えます。\n"
      "入力は BMP・JPEG・GIF・PNG で、形式はファイルの中身で判断します。\n"
      "\n"
      "オプション:\n"
      "  --find R,G,B          探す色 (0～255 を3つ、または #RRGGBB)。必須\n"
      "  --write R,G,B         change で書く色 (省略時 255,255,255)\n"
      "  --format bmp|png|jpeg 保存形式 (省略時 bmp)\n"
      "  --png-level 0|1|2     PNG の圧縮: 0 通常、1 速い・圧縮率は低い、2 最高圧縮率・とても遅い (省略時 "
      "0)\n"
      "  --jpeg-quality 1..100 JPEG の画質 (省略時 88)\n"
      "  --progressive         プログレッシブ JPEG で保存 (省略時ベースライン)\n"
      "  -o FILE               出力ファイル (入力が1つのとき)\n"
      "  --out-dir DIR         出力フォルダー。出力名は入力名に形式の拡張子を付けたもの\n"
      "  --jobs N              同時に処理するファイル数 (省略時 CPU コア数)\n"
      "  --force               既存の出力ファイルを置き換える\n"
      "  --quiet, -q           進行状況を表示しない\n"
      "  --help, -h            この説明を表示\n"
      "  --version             バージョンを表示\n"
      "\n"
      "終了コード: 0 すべて成功、1 読めない・書けないファイルがあった、2 オプションの誤り\n");
}

}  // namespace pelorin::cli
