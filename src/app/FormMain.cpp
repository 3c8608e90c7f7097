// SPDX-License-Identifier: MIT
#include "app/FormMain.h"

#include "app/FormMain_p.h"
#include "messages/WindowWords.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

#include "app/Icon.h"
#include "codec/FileAccess.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"

namespace pelorin {

namespace {

// Only name, caption and font are set here; place and handler come later, from placeTwips and
// connectCommands or createMenus. The parent widget owns the button, so no code deletes it by
// hand.
QPushButton* commandButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setFont(controlFont(12, true));
  return button;
}

// A label that sizes itself to its text from its design top-left corner.
QLabel* autoSizeLabel(const QString& name, const QString& caption, const QFont& font, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  label->setFont(font);
  // Must follow setFont: the size is taken from the text in the current font, and a font set later
  // would leave the label with the old size.
  label->adjustSize();
  return label;
}

OptionButton* optionButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* button = new OptionButton(caption, parent);
  button->setObjectName(name);
  return button;
}

QMenu* menu(QMenuBar* bar, const QString& name, const QString& title) {
  QMenu* menu = bar->addMenu(title);
  menu->setObjectName(name);
  return menu;
}

// A command of a menu or of the window. A text box with the focus copies and pastes its own text:
// it takes those keys first.
QAction* entry(QWidget* owner, const QString& name, const QString& text,
               const QList<QKeySequence>& keys = {}) {
  // The owner is the action's QObject parent and deletes it.
  auto* action = new QAction(text, owner);
  action->setObjectName(name);
  action->setShortcuts(keys);
  action->setShortcutContext(Qt::WindowShortcut);
  // A shortcut works only once its action has been added to a widget. Menus get that here; for an
  // action owned by the window the caller adds it, as the key helper in createKeys does.
  if (qobject_cast<QMenu*>(owner)) owner->addAction(action);
  return action;
}

TextBox* colourField(const QString& name, QWidget* parent) {
  auto* field = new TextBox(QStringLiteral("255"), parent);
  field->setObjectName(name);
  field->setAlignment(Qt::AlignCenter);
  // Three characters are enough for 255. The limit counts characters only and does not itself
  // bound the number.
  field->setMaxLength(3);
  field->setFont(controlFont(18));
  field->setTextMargins(0, 0, 0, 0);
  // An 18-point text in a 25-pixel box leaves no room for Qt's default padding.
  field->setStyleSheet(QStringLiteral("QLineEdit { padding: 0px; }"));
  return field;
}

}  // namespace

// Each service that comes in as null is replaced by one made and owned here; a service passed in
// is only pointed to, so it has to outlive the window. The initialisers read the own... pointers,
// so those must be declared ahead of messages, files and help, and files ahead of CDlg. This runs
// while FormMain is still setting up its member d, so q may be stored here but its methods that go
// through d may not be called.
FormMainPrivate::FormMainPrivate(FormMain& q, FormMainServices services)
    : q(q),
      ownMessages(services.messages ? nullptr : std::make_unique<QtMessageService>()),
      ownFiles(services.files ? nullptr : std::make_unique<QtFileDialogBackend>()),
      ownHelp(services.help ? nullptr : std::make_unique<DesktopHelpOpener>()),
      messages(services.messages ? services.messages : ownMessages.get()),
      files(services.files ? services.files : ownFiles.get()),
      help(services.help ? services.help : ownHelp.get()),
      PicDisp(QSize(px(7020), px(4800)), qRgb(0xFF, 0xFF, 0xFF), true),
      PicBG(QSize(px(495), px(495)), qRgb(0xC0, 0xFF, 0xC0), true),
      CDlg(*files) {}

// Builds the window in a fixed order. The client widget comes first, as parent of the controls;
// createMenus connects ComEnd, so the controls precede it; createKeys uses MView, MTool, ComBack
// and PicDispArea, so it follows both. The parts and the command connections come last.
FormMain::FormMain(FormMainServices services, QWidget* parent)
    : QMainWindow(parent), d(std::make_unique<FormMainPrivate>(*this, services)) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(windowWords().title);
  setWindowIcon(pelorinIcon());

  d->client = new QWidget(this);
  d->client->setObjectName(QStringLiteral("client"));
  setCentralWidget(d->client);
  d->createControls();
  d->createMenus();
  d->createKeys();

  d->StatusLine = new QLabel(this);
  d->StatusLine->setObjectName(QStringLiteral("StatusLine"));
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(d->StatusLine, 1);

  // Client area 9255 x 6150 twips at 2280, 2295; the menu bar lies above it, the status line below.
  d->client->setMinimumSize(0, 0);
  // The height adds the menu bar and status line to the client area, because setGeometry covers
  // both. At 15 twips to a pixel, 9255 by 6150 twips make a client area of 617 by 410 pixels.
  setGeometry(px(2280), px(2295), px(9255),
              px(6150) + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
  // First placement, from the size the client has now; each later resize of the client repeats it
  // through eventFilter.
  d->layoutPictureArea();

  // The parts receive the private part once its controls, menus and keys exist, so they can reach
  // these from the start.
  d->color = std::make_unique<ColorPart>(*d);
  d->process = std::make_unique<ProcessPart>(*d);
  d->load = std::make_unique<LoadPart>(*d);
  d->save = std::make_unique<SavePart>(*d);
  d->status = std::make_unique<StatusPart>(*d);
  d->job = std::make_unique<JobPart>(*d);
  d->connectCommands();

  // The list is still empty here, so this disables the MRecent submenu until useSettings or
  // addRecentFile fills it.
  d->showRecentFiles();
}

// Defaulted here rather than in the class, because destroying the unique_ptr needs the full
// definition of FormMainPrivate, which FormMain_p.h supplies.
FormMain::~FormMain() = default;

PackedColor FormMain::colorToFind() const { return d->color->source.color(); }
PackedColor FormMain::colorToWrite() const { return d->color->target.color(); }
QString FormMain::filePath() const { return d->FilePath; }
// The method is const, yet the dialog can be changed through the result: constness does not pass
// through the pointer d. The same holds for gate(). Both references end with the window.
CommonDialog& FormMain::commonDialog() const { return d->CDlg; }
CommandGate& FormMain::gate() const { return d->gate; }
bool FormMain::unloaded() const { return d->unloaded; }
QStringList FormMain::recentFiles() const { return d->recent; }
int FormMain::tolerance() const { return d->tolerance; }

// Replaces the list in memory with the stored one, cut to kRecentFiles in case the file holds
// more. A file without a geometry entry gives an empty byte array, which restoreGeometry rejects,
// so the constructor's size and place stay. Until this has been called with a path, addRecentFile
// and closeEvent write nothing.
void FormMain::useSettings(const QString& file) {
  d->settingsFile = file;
  const QSettings settings(d->settingsFile, QSettings::IniFormat);
  d->recent = settings.value(QStringLiteral("recentFiles")).toStringList().mid(0, kRecentFiles);
  // The size and place of the last run; the screen it is on now decides in the end.
  restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
  d->showRecentFiles();
}

QString FormMain::defaultSettingsFile() {
  // The settings object is made only to ask Qt where such a file belongs on this platform; no
  // value is read or written through it.
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Pelorin"),
                   QStringLiteral("Pelorin"))
      .fileName();
}

// Moves a path to the front without duplicates: adding B to A, B, C gives B, A, C. Paths are
// compared as exact strings, so two spellings of one file count as two entries. When the list is
// full, the oldest entry drops off the end.
void FormMain::addRecentFile(const QString& path) {
  if (path.isEmpty()) return;
  QStringList& recent = d->recent;
  recent.removeAll(path);
  recent.prepend(path);
  recent = recent.mid(0, kRecentFiles);
  // Without a settings file the list lives for this run only. The temporary QSettings writes its
  // change out when it is destroyed at the end of the statement.
  if (!d->settingsFile.isEmpty())
    QSettings(d->settingsFile, QSettings::IniFormat).setValue(QStringLiteral("recentFiles"), recent);
  d->showRecentFiles();
}

void FormMainPrivate::showRecentFiles() {
  // Clearing the menu also deletes the actions it owns, and their connections with them, so the
  // list can be rebuilt any number of times without old entries answering.
  MRecent->clear();
  MRecent->setEnabled(!recent.isEmpty());
  for (qsizetype i = 0; i < recent.size(); ++i) {
    const QString path = recent.at(i);
    const QString name = codec::displayPath(QFileInfo(path).fileName());
    // Gives "&1 name" for the first entry, with the digit as its access key. The name goes in with
    // the last arg call, so a "%1" inside a file name is kept as text.
    QAction* entry = MRecent->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
    entry->setStatusTip(codec::displayPath(QDir::toNativeSeparators(path)));
    entry->setToolTip(entry->statusTip());
    // The path is captured by value, because the list is reordered and cut while the menu entry
    // lives on.
    QObject::connect(entry, &QAction::triggered, &q, [this, path] { q.openRecent(path); });
  }
}

// Sibling widgets stack in the order they are made, later ones above earlier ones, so the order of
// these calls matters where controls overlap. setTabOrder comes last because it needs the widgets
// of the other steps.
void FormMainPrivate::createControls() {
  createButtonsAndBar();
  createSourceFields();
  createTargetFrame();
  createModeFrame();
  createPictureArea();
  createLabels();
  // Under the progress bar, where nothing else stands.
  ComStop = commandButton(QStringLiteral("ComStop"), windowWords().ComStop, client);
  placeTwips(ComStop, 120, 990, 1575, 375);
  ComStop->hide();

  // Labels sit above the fields they name in the stacking order, as the window holds them.
  for (QWidget* w : std::initializer_list<QWidget*>{LabelR, LabelG, LabelB, Label4}) w->raise();
  setTabOrder();
}

void FormMainPrivate::createButtonsAndBar() {
  ComEnd = commandButton(QStringLiteral("ComEnd"), windowWords().ComEnd, client);
  placeTwips(ComEnd, 8280, 600, 855, 375);
  ComSave = commandButton(QStringLiteral("ComSave"), windowWords().ComSave, client);
  placeTwips(ComSave, 8280, 120, 855, 375);
  ComBack = commandButton(QStringLiteral("ComBack"), windowWords().ComBack, client);
  placeTwips(ComBack, 7320, 600, 855, 375);

  PicBGView = new CanvasView(PicBG, client);
  PicBGView->setObjectName(QStringLiteral("PicBG"));
  PicBGView->move(px(2160), px(2160));
  PicBG.setVisible(false);

  PicBar = new ProgressBox(client);
  PicBar->setObjectName(QStringLiteral("PicBar"));
  placeTwips(PicBar, 0, 600, 1815, 315);
  // The bar is 1785 twips wide in a box of 1815, or 119 pixels in 121. Its height of 495 goes
  // beyond the box's 315.
  PicBar->ShpBar->setGeometry(0, 0, px(1785), px(495));
  PicBar->ShpBar->setWidth(px(1785));

  ComExe = commandButton(QStringLiteral("ComExe"), windowWords().ComExe, client);
  placeTwips(ComExe, 7320, 120, 855, 375);
  // Qt acts on a default button by itself only in dialogs. In this main window keyPressEvent does
  // the work of the Enter key.
  ComExe->setDefault(true);
}

void FormMainPrivate::createSourceFields() {
  // Index 0 is red, 1 green and 2 blue, in columns 1800 twips apart, with each field 720 to the
  // right of its bar's left edge: 1920 and 2640 for red.
  const int barLeft[3] = {1920, 3720, 5520};
  const int fieldLeft[3] = {2640, 4440, 6240};
  // Counting down makes element 0 last and so puts it topmost among its siblings. The object names
  // carry the index, as in "HSc(0)".
  for (int i = 2; i >= 0; --i) {
    HSc[i] = new HScrollBar(0, 255, 255, client);
    HSc[i]->setObjectName(QStringLiteral("HSc(%1)").arg(i));
    placeTwips(HSc[i], barLeft[i], 840, 1575, 255);
    HSc[i]->setFocusPolicy(Qt::StrongFocus);
  }
  for (int i = 2; i >= 0; --i) {
    inText[i] = colourField(QStringLiteral("inText(%1)").arg(i), client);
    placeTwips(inText[i], fieldLeft[i], 360, 735, 375);
  }
}

void FormMainPrivate::createTargetFrame() {
  Frame2 = new QGroupBox(windowWords().Frame2, client);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  placeTwips(Frame2, 120, 3000, 1575, 2655);
  // Rows for red, green and blue, 480 twips apart. Label1, Label2 and Label3 below use the same
  // three heights, so the two must change together.
  const int outTop[3] = {1080, 1560, 2040};
  for (int i = 2; i >= 0; --i) {
    outText[i] = colourField(QStringLiteral("outText(%1)").arg(i), Frame2);
    placeTwips(outText[i], 600, outTop[i], 735, 375);
    // Disabled one by one as well as through Frame2 at the end. Qt keeps a child that was disabled
    // by itself disabled when its parent is enabled, so both the frame and the field must be
    // enabled before it takes input.
    outText[i]->setEnabled(false);
  }
  OptUsr = optionButton(QStringLiteral("OptUsr"), windowWords().OptUsr, Frame2);
  placeTwips(OptUsr, 120, 720, 1335, 255);
  OptUsr->setEnabled(false);
  OptDfo = optionButton(QStringLiteral("OptDfo"), windowWords().OptDfo, Frame2);
  placeTwips(OptDfo, 120, 360, 1335, 255);
  OptDfo->setValue(true);
  OptDfo->setEnabled(false);
  const QFont big = controlFont(18);
  Label3 = autoSizeLabel(QStringLiteral("Label3"), windowWords().LabelB, big, Frame2);
  Label3->move(px(120), px(2040));
  Label2 = autoSizeLabel(QStringLiteral("Label2"), windowWords().LabelG, big, Frame2);
  Label2->move(px(120), px(1560));
  Label1 = autoSizeLabel(QStringLiteral("Label1"), windowWords().LabelR, big, Frame2);
  Label1->move(px(120), px(1080));
  // At 18 points "G=" is wider than its design room: the label stops where its field begins.
  for (QLabel* label : {Label1, Label2, Label3}) {
    // Room from the label's left edge at 120 twips to the field at 600: 40 minus 8, or 32 pixels.
    // A label that fits keeps its own size and left alignment.
    const int room = px(600) - label->x();
    if (label->width() <= room) continue;
    // The text's advance ends in blank bearing: set against the right edge, its ink fits.
    label->resize(room, label->height());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  Frame2->setEnabled(false);
}

void FormMainPrivate::createModeFrame() {
  Frame1 = new QGroupBox(windowWords().Frame1, client);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  placeTwips(Frame1, 120, 1440, 1575, 1095);
  OptChange = optionButton(QStringLiteral("OptChange"), windowWords().OptChange, Frame1);
  placeTwips(OptChange, 120, 720, 1335, 255);
  OptMask = optionButton(QStringLiteral("OptMask"), windowWords().OptMask, Frame1);
  placeTwips(OptMask, 120, 360, 1335, 255);
  OptMask->setValue(true);
}

void FormMainPrivate::createPictureArea() {
  // The picture area reaches the client area's right and bottom edges; a picture that fits shows
  // at 1:1 from its design corner, a larger one gets scroll bars.
  PicDispArea = new PictureViewport(PicDisp, client);
  PicDispArea->setObjectName(QStringLiteral("PicDispArea"));
  PicDispView = PicDispArea->view();
  PicDispView->setObjectName(QStringLiteral("PicDisp"));
  PicDispView->setAcceptDrops(true);
  PicDispView->setFocusPolicy(Qt::StrongFocus);
  // Installed only after PicDispArea exists, since the filter answers a resize of the client by
  // calling layoutPictureArea, which uses it.
  client->installEventFilter(&q);
}

void FormMainPrivate::createLabels() {
  Label4 = autoSizeLabel(QStringLiteral("Label4"), windowWords().Label4, q.font(), client);
  Label4->move(px(3360), px(0));

  QFont waitFont = controlFont(15.75, true);
  LabelWait = autoSizeLabel(QStringLiteral("LabelWait"), windowWords().LabelWait, waitFont, client);
  LabelWait->move(px(240), px(240));
  // Works on a copy of the label's palette, so that only the text colour changes and the other
  // roles stay as they were.
  QPalette blue = LabelWait->palette();
  blue.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
  LabelWait->setPalette(blue);
  LabelWait->hide();

  const QFont bigBold = controlFont(18, true);
  LabelB = autoSizeLabel(QStringLiteral("LabelB"), windowWords().LabelB, bigBold, client);
  LabelB->move(px(5640), px(360));
  LabelG = autoSizeLabel(QStringLiteral("LabelG"), windowWords().LabelG, bigBold, client);
  LabelG->move(px(3840), px(360));
  LabelR = autoSizeLabel(QStringLiteral("LabelR"), windowWords().LabelR, bigBold, client);
  LabelR->move(px(2040), px(360));
}

void FormMainPrivate::setTabOrder() {
  // Tab order: ComExe, the fields, ComSave, then the rest as the window numbers them.
  const std::initializer_list<QWidget*> tabOrder = {ComExe,
                                                    inText[0],
                                                    inText[1],
                                                    inText[2],
                                                    outText[0],
                                                    outText[1],
                                                    outText[2],
                                                    ComSave,
                                                    HSc[0],
                                                    PicDispView,
                                                    PicDispArea->horizontalBar(),
                                                    PicDispArea->verticalBar(),
                                                    OptMask,
                                                    OptChange,
                                                    OptDfo,
                                                    OptUsr,
                                                    HSc[1],
                                                    HSc[2],
                                                    ComBack,
                                                    ComEnd};
  // Links each widget to the one before it, so the 20 widgets take 19 calls. Disabled ones keep
  // their place in the chain, and Tab passes over them until they are enabled.
  QWidget* previous = nullptr;
  for (QWidget* w : tabOrder) {
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
  PicBar->setFocusPolicy(Qt::NoFocus);
  // The first control in the tab order has the focus when the window opens.
  ComExe->setFocus();
}

void FormMainPrivate::createMenus() {
  QMenuBar* bar = q.menuBar();
  MFile = menu(bar, QStringLiteral("MFile"), windowWords().MFile);
  MOpen = entry(MFile, QStringLiteral("MOpen"), windowWords().MOpen, {Qt::CTRL | Qt::Key_O});
  MRecent = MFile->addMenu(windowWords().MRecent);
  MRecent->setObjectName(QStringLiteral("MRecent"));
  MBuck = entry(MFile, QStringLiteral("MBuck"), windowWords().MBuck);
  MFile->addSeparator();
  MEnd = entry(MFile, QStringLiteral("MEnd"), windowWords().MEnd, {Qt::CTRL | Qt::Key_Q});

  MSave = menu(bar, QStringLiteral("MSave"), windowWords().MSave);
  // Both keys trigger the action; the menu shows the first, F5.
  SavePict =
      entry(MSave, QStringLiteral("SavePict"), windowWords().SavePict, {Qt::Key_F5, Qt::CTRL | Qt::Key_S});
  SaveOpt = entry(MSave, QStringLiteral("SaveOpt"), windowWords().SaveOpt);

  MEdit = menu(bar, QStringLiteral("MEdit"), windowWords().MEdit);
  CopyPicture =
      entry(MEdit, QStringLiteral("CopyPicture"), windowWords().CopyPicture, {Qt::CTRL | Qt::Key_C});
  PastePicture =
      entry(MEdit, QStringLiteral("PastePicture"), windowWords().PastePicture, {Qt::CTRL | Qt::Key_V});

  MView = menu(bar, QStringLiteral("MView"), windowWords().MView);
  MTool = menu(bar, QStringLiteral("MTool"), windowWords().MTool);
  MHelp = menu(bar, QStringLiteral("MHelp"), windowWords().MHelp);
  OpenHelp = entry(MHelp, QStringLiteral("OpenHelp"), windowWords().OpenHelp, {Qt::Key_F1});

  // Closing and help are connected directly and do not pass through the gate, so they answer even
  // while a pass, load or save holds other commands back.
  QObject::connect(ComEnd, &QPushButton::clicked, &q, &QWidget::close);
  QObject::connect(MEnd, &QAction::triggered, &q, &QWidget::close);
  QObject::connect(OpenHelp, &QAction::triggered, &q, &FormMain::OpenHelp_Click);
}

void FormMainPrivate::createKeys() {
  // Keys of the window's own, outside the menus or in the view menu.
  const auto key = [this](const QString& name, const QList<QKeySequence>& keys) {
    QAction* action = entry(&q, name, QString(), keys);
    // Adding the action to the window keeps its key working whether or not it also stands in a
    // menu.
    q.addAction(action);
    return action;
  };
  UndoKey = key(QStringLiteral("UndoKey"), {QKeySequence(Qt::CTRL | Qt::Key_Z)});
  // Ctrl+= too: on many keyboards "+" needs Shift.
  ZoomIn = key(QStringLiteral("ZoomIn"),
               {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  ZoomOut = key(QStringLiteral("ZoomOut"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
  ZoomOneToOne = key(QStringLiteral("ZoomOneToOne"), {QKeySequence(Qt::CTRL | Qt::Key_0)});
  ZoomFit = key(QStringLiteral("ZoomFit"), {QKeySequence(Qt::CTRL | Qt::Key_9)});
  ZoomIn->setText(windowWords().ZoomIn);
  ZoomOut->setText(windowWords().ZoomOut);
  ZoomOneToOne->setText(windowWords().ZoomOneToOne);
  ZoomFit->setText(windowWords().ZoomFit);
  MView->addActions({ZoomIn, ZoomOut, ZoomOneToOne, ZoomFit});
  MView->addSeparator();
  MatchOverlay = key(QStringLiteral("MatchOverlay"), {QKeySequence(Qt::CTRL | Qt::Key_M)});
  MatchOverlay->setText(windowWords().MatchOverlay);
  MatchOverlay->setCheckable(true);
  MView->addAction(MatchOverlay);
  SetTolerance = entry(MTool, QStringLiteral("SetTolerance"), windowWords().SetTolerance);
  StopKey = key(QStringLiteral("StopKey"), {QKeySequence(Qt::Key_Escape)});
  // Off at the start, so Escape triggers nothing through this action until it is enabled.
  StopKey->setEnabled(false);
  // Clicking the button instead of calling the handler sends Ctrl+Z through the gate like any
  // ComBack click, and does nothing while ComBack is disabled. The zoom actions below skip the
  // gate and act on the view at once.
  QObject::connect(UndoKey, &QAction::triggered, ComBack, &QPushButton::click);
  QObject::connect(ZoomIn, &QAction::triggered, PicDispArea, &PictureViewport::zoomIn);
  QObject::connect(ZoomOut, &QAction::triggered, PicDispArea, &PictureViewport::zoomOut);
  QObject::connect(ZoomOneToOne, &QAction::triggered, PicDispArea, &PictureViewport::zoomToOneToOne);
  QObject::connect(ZoomFit, &QAction::triggered, PicDispArea, &PictureViewport::zoomToFit);
  // The text boxes would take Ctrl+Z for their own undo of typing.
  for (TextBox* box : inText) box->installEventFilter(&q);
  for (TextBox* box : outText) box->installEventFilter(&q);
}

void FormMainPrivate::connectCommands() {
  // Every command waits while a pass, load or save runs, and then runs in the order it came.
  const auto command = [this](QObject* control, std::function<void()> run) {
    // Each connection keeps its own copy of the function and hands it to the gate when triggered,
    // rather than running it directly.
    const auto submit = [this, run = std::move(run)] { gate.submit(run); };
    // The control must be a QPushButton or a QAction: the cast picks the signal to connect,
    // clicked or triggered.
    if (auto* button = qobject_cast<QPushButton*>(control))
      QObject::connect(button, &QPushButton::clicked, &q, submit);
    else
      QObject::connect(qobject_cast<QAction*>(control), &QAction::triggered, &q, submit);
  };
  command(ComExe, [this] { process->ComExe_Click(); });
  command(ComBack, [this] { process->ComBack_Click(); });
  command(MBuck, [this] { process->MBuck_Click(); });
  command(MOpen, [this] { load->MOpen_Click(); });
  command(PastePicture, [this] { load->PastePicture_Click(); });
  command(ComSave, [this] { save->ComSave_Click(); });
  // The menu entry and the ComSave button share one handler, so both save in the same way.
  command(SavePict, [this] { save->ComSave_Click(); });
  command(SaveOpt, [this] { save->SaveOpt_Click(); });
  command(SetTolerance, [this] { q.askTolerance(); });
}

void FormMainPrivate::layoutPictureArea() {
  // The picture keeps its design corner; the focus frame's margin lies round it.
  const int m = PictureViewport::kFocusMargin;
  // Moved up and left by the margin, so the picture itself, not its frame, begins at 1920, 1200
  // twips, which is pixel 128, 80.
  const QPoint corner(px(1920) - m, px(1200) - m);
  // A QRect made from two corners includes the second, hence the minus 1: in a client 617 pixels
  // wide the last column is 616.
  PicDispArea->setGeometry(QRect(corner, QPoint(client->width() - 1, client->height() - 1)));
}

bool FormMain::eventFilter(QObject* watched, QEvent* event) {
  // The controls go after the private part: nothing of it is left to follow.
  if (!d) return QMainWindow::eventFilter(watched, event);
  // The resize is only observed; it still goes on to the base class below.
  if (watched == d->client && event->type() == QEvent::Resize) d->layoutPictureArea();
  // Qt sends ShortcutOverride to the focused widget before it tries shortcuts, and a text box that
  // accepts it keeps the key. Ignoring the event and returning true hides it from the box, so
  // Ctrl+Z reaches UndoKey. The match is exact: Ctrl+Shift+Z still goes to the box.
  if (event->type() == QEvent::ShortcutOverride && watched != d->client) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Z)) {
      event->ignore();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Asks once: after a yes, further calls return true without a question. A no leaves everything as
// it was. The flag is set before the gate is dropped and unloading is emitted, so whatever runs
// from there already sees unloaded() as true.
bool FormMain::QueryUnload() {
  if (d->unloaded) return true;
  if (!d->messages->confirm(this, windowWords().quitTitle, windowWords().quitQuestion)) return false;
  d->unloaded = true;
  d->gate.drop();
  emit unloading();
  return true;
}

void FormMain::closeEvent(QCloseEvent* event) {
  if (QueryUnload()) {
    // Written only when the close goes ahead and a settings file is in use; useSettings reads it
    // back on the next run.
    if (!d->settingsFile.isEmpty())
      QSettings(d->settingsFile, QSettings::IniFormat).setValue(QStringLiteral("geometry"), saveGeometry());
    event->accept();
  } else {
    event->ignore();
  }
}

void FormMain::keyPressEvent(QKeyEvent* event) {
  // Enter gets here when the focused control has not used it up. click() has no effect on a
  // disabled button, so Enter cannot start a command whose button is off.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // The default button: another command button with the focus clicks itself instead.
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    (focused ? focused : d->ComExe)->click();
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void FormMain::OpenHelp_Click() {
  // Beside the program as built; an installed program keeps it under share/pelorin.
  const QDir dir(QCoreApplication::applicationDirPath());
  const QString installed = dir.filePath(QStringLiteral("../share/pelorin/read_me.html"));
  QString page = dir.filePath(QStringLiteral("read_me.html"));
  // The page beside the program wins if it exists. If neither exists, page keeps that first path,
  // and the error message names it. For a program in /usr/bin the installed page cleans up to
  // /usr/share/pelorin/read_me.html.
  if (!QFileInfo::exists(page) && QFileInfo::exists(installed)) page = QDir::cleanPath(installed);
  // The answer may come after the window is gone; the QPointer is then null, and the callback
  // tests it before touching the window.
  QPointer<FormMain> window(this);
  d->help->open(page, [window, page](HelpOpener::Result result) {
    if (!window || window->unloaded() || result == HelpOpener::Result::Opened) return;
    const QString name = QDir::toNativeSeparators(page);
    window->d->messages->error(window, windowWords().OpenHelp,
                               result == HelpOpener::Result::Missing ? windowWords().helpMissing.arg(name)
                                                                     : windowWords().helpNoViewer.arg(name));
  });
}

}  // namespace pelorin
