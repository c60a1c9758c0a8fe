/*
 * Runs the feedback page. The user picks a type, writes text and adds images into the custom
 * editor. The submit slot checks text length, total image size and each image file on the GUI
 * thread, then turns the editor's image list into attachments and hands a value-captured call of
 * the static Send to QtConcurrent. The QFutureWatcher reports the finished run back on the GUI
 * thread, which restores the buttons, shows the outcome and clears the text only on success. The
 * watcher is the one piece of state shared by submit, finish and destruction, and a running
 * watcher is what blocks a second submit.
 */
#include "feedbackstackedwidget.h"

#include "config.h"
#include "corereasontext.h"
#include "customtextedit.h"
#include "feedbackstackedwidgetform.h"
#include "msgboxutils.h"
#include "utils.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTextDocument>
#include <QtConcurrent>

namespace {

const QString kNoticeTitle = QStringLiteral("系统提示");
const QString kSubmitText = QStringLiteral("提交");
const QString kSubmittingText = QStringLiteral("提交中…");

void notice(const QString& text)
{
    MsgBoxUtils::NoticeMsgBox(text, kNoticeTitle);
}

// The leading bytes an image file of each extension starts with, written
// as hexadecimal text: half its length less one is the number of bytes
// compared, and its length the smallest file size that can hold the image.
QString signatureOf(const QString& extension)
{
    // The hex text is measured by its characters, not its bytes. For example, "0x424D" has 6
    // characters, so 6/2-1 = 2 bytes are compared and any file shorter than 6 bytes is refused.
    // Keys are lowercase, so an extension written "PNG" or "Jpg" finds no entry and gets an empty
    // signature.
    static const QHash<QString, QString> signatures{
        {QStringLiteral("jpg"), QStringLiteral("0xFFD8FF")},  {QStringLiteral("jpeg"), QStringLiteral("0xFFD8FF")},
        {QStringLiteral("png"), QStringLiteral("0x89504E47")}, {QStringLiteral("gif"), QStringLiteral("0x47494638")},
        {QStringLiteral("tif"), QStringLiteral("0x49492A")},  {QStringLiteral("tiff"), QStringLiteral("0x49492A")},
        {QStringLiteral("bmp"), QStringLiteral("0x424D")},
    };
    return signatures.value(extension);
}

// Encodes a pasted bitmap for upload. If saving fails, the result is an empty array, which then
// counts as zero toward the size limit.
QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

FeedbackStackedWidget::FeedbackStackedWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui_FeedbackStackedWidget)
{
    m_ui->setupUi(this);
    // Must run before ConnectSignalToSlot, because it creates m_typeGroup and m_submitRun, which
    // the connections use.
    InitWidget();
    ConnectSignalToSlot();
}

FeedbackStackedWidget::~FeedbackStackedWidget()
{
    // The upload is bounded by its time limit.
    m_submitRun->waitForFinished();
    // m_ui is a plain object owned by the page, not a QObject child, so it is freed by hand once
    // the run can no longer touch the page.
    delete m_ui;
}

void FeedbackStackedWidget::InitWidget()
{
    QFile style(QStringLiteral(":/feedback/basicstyle.qss"));
    if (style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
    // Takes keyboard focus from every button found at this point, including the form's buttons and
    // radios.
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        button->setFocusPolicy(Qt::NoFocus);
    // Button ids 0 to 3 follow the form's order; ChangeFeedBackType turns them into the sent type
    // 1 to 4.
    m_typeGroup = new QButtonGroup(this);
    m_typeGroup->addButton(m_ui->bug_radio_btn, 0);
    m_typeGroup->addButton(m_ui->improve_radio_btn, 1);
    m_typeGroup->addButton(m_ui->function_radio_btn, 2);
    m_typeGroup->addButton(m_ui->other_radio_btn, 3);
    // Parented to the page, so the watcher lives as long as the page does, and the destructor can
    // still wait on it.
    m_submitRun = new QFutureWatcher<int>(this);
}

void FeedbackStackedWidget::ConnectSignalToSlot()
{
    connect(m_ui->feedback_submit_btn, &QPushButton::clicked, this, &FeedbackStackedWidget::SubmitFeedbackInfoSlot);
    connect(m_typeGroup, &QButtonGroup::idToggled, this,
            &FeedbackStackedWidget::ChangeFeedBackType);
    connect(m_ui->textEdit, &QTextEdit::textChanged, this, &FeedbackStackedWidget::UpdateInputCountSlot);
    connect(m_ui->insertImageBtn, &QPushButton::clicked, this, &FeedbackStackedWidget::InsertImageToTheDocument);
    connect(m_ui->web_feedback_btn, &QPushButton::clicked, this, &FeedbackStackedWidget::SlotOpenWebFeedback);
    connect(m_submitRun, &QFutureWatcher<int>::finished, this, &FeedbackStackedWidget::OnSubmitFinished);
}

void FeedbackStackedWidget::ResetConfigInfo()
{
    m_ui->bug_radio_btn->setChecked(true);
    m_ui->textEdit->clear();
}

void FeedbackStackedWidget::ChangeFeedBackType(int index, bool state)
{
    // idToggled fires for the button turned off as well as the one turned on; only the one turned
    // on is kept. For example, choosing "其它" (id 3) sets type 4.
    if (state)
        m_feedbackType = index + 1;
}

void FeedbackStackedWidget::UpdateInputCountSlot()
{
    const int n = m_ui->textEdit->toPlainText().length();
    // Counts plain-text characters only; images add nothing. 500 shows "500/500" and 501 shows
    // "输入超长".
    m_ui->countLabel->setText(n <= kMaxTextLength ? QStringLiteral("%1/%2").arg(n).arg(kMaxTextLength)
                                                  : QStringLiteral("输入超长"));
}

void FeedbackStackedWidget::InsertImageToTheDocument()
{
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, QStringLiteral("选择图片"), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
        QStringLiteral("所有图片(*.jpg *.png *.bmp *.tif *.tiff *.jpeg *.gif)"));
    // The page may go while a dialog or a notice is open.
    QPointer<FeedbackStackedWidget> self(this);
    // An empty selection or a cancelled dialog leaves the list empty and nothing happens. Each
    // refused file gets its own notice, and the remaining files are still tried.
    for (const QString& path : paths) {
        if (!self)
            return;
        // Never waited on: a FIFO or a device chosen is refused with what
        // stands there.
        const RegularFile chosen(path);
        if (chosen.occupied()) {
            notice(CoreReasonText::Open(chosen.found(), path));
            continue;
        }
        // A file whose content the editor cannot show is refused the same way.
        if (!IsImageContentMatchType(path) || !m_ui->textEdit->InsertImageToTheDoc(path))
            notice(QStringLiteral("文件格式异常\n%1").arg(QFileInfo(path).fileName()));
    }
}

bool FeedbackStackedWidget::IsImageContentMatchType(QString imagePath)
{
    const QFileInfo info(imagePath);
    if (!info.exists())
        return false;
    const QString fileName = info.fileName();
    // The extension is whatever follows the last dot. A name with no dot gets no signature and is
    // refused.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString signature = dot < 0 ? QString() : signatureOf(fileName.mid(dot + 1));
    if (signature.isEmpty())
        return false;
    QFile file;
    // Checked again here because the file can change between the check above and the open. A file
    // shorter than the signature text is refused before anything is read.
    if (!RegularFile(imagePath).open(file) || file.size() < signature.length())
        return false;
    const int compared = signature.length() / 2 - 1;
    // mid(2) drops the "0x" prefix before decoding. The read is exactly as long as the decoded
    // bytes, so any shorter read can never be equal.
    return file.read(compared) == QByteArray::fromHex(signature.mid(2).toLatin1());
}

FeedbackAttachment FeedbackStackedWidget::Attachment(const QString& entry) const
{
    // A pasted entry is uploaded as "<name>.png" with its bytes and no path. A file entry is
    // uploaded as its file name and path with empty data, so the path is what says which kind it
    // is.
    if (m_ui->textEdit->IsPastedImage(entry))
        return {entry + QStringLiteral(".png"), QString(), pngBytes(m_ui->textEdit->PastedImage(entry))};
    return {QFileInfo(entry).fileName(), entry, QByteArray()};
}

QString FeedbackStackedWidget::CheckBeforeSending(const QString& text, const QList<QString>& images)
{
    // Files that have gone since they were inserted are not counted.
    qint64 total = 0;
    for (const QString& entry : images) {
        const FeedbackAttachment attachment = Attachment(entry);
        // Pasted bitmaps count their PNG size; files count their size on disk now, not when they
        // were inserted.
        total += attachment.path.isEmpty() ? attachment.data.size() : QFileInfo(attachment.path).size();
    }
    // The limit is inclusive: exactly 2 MiB (2097152 bytes) is already refused.
    if (total >= kMaxImageBytes)
        return QStringLiteral("文件内容超过了2M");
    m_ui->textEdit->document()->setUndoRedoEnabled(false);
    // An image alone, with no text, is accepted; only both empty is refused.
    if (text.isEmpty() && images.isEmpty())
        return QStringLiteral("反馈内容为空");
    if (text.length() > kMaxTextLength)
        return QStringLiteral("反馈内容超过500个字");
    // An image that would go up empty is refused; the user can take it out.
    for (const QString& entry : images) {
        // Pasted bitmaps live in memory and have no file to check.
        if (m_ui->textEdit->IsPastedImage(entry))
            continue;
        const RegularFile image(entry);
        if (image.occupied())
            return CoreReasonText::Open(image.found(), entry);
        if (image.found() != RegularFile::Found::File)
            return QStringLiteral("图片文件无法读取\n%1").arg(QFileInfo(entry).fileName());
    }
    return QString();
}

void FeedbackStackedWidget::SubmitFeedbackInfoSlot()
{
    // Also guards against clicks queued before the button was disabled.
    if (IsSubmitting())
        return;
    const QString text = m_ui->textEdit->toPlainText();
    const QList<QString> images = m_ui->textEdit->GetImageNameList();
    const QString refusal = CheckBeforeSending(text, images);
    if (!refusal.isEmpty()) {
        notice(refusal);
        return;
    }
    const QString loginId = Config::IsLogin() ? Config::GetLoginId() : QString();
    const QString clientId = Utils::GethostMac();
    const QString type = QString::number(m_feedbackType);
    // Built here on the GUI thread because Attachment reads the editor widget; the pool thread
    // only gets the values captured by copy.
    const QList<FeedbackAttachment> attachments = Attachments(images);
    ShowSubmitting(true);
    // Any earlier future is replaced; since IsSubmitting returned false, it has already finished.
    m_submitRun->setFuture(QtConcurrent::run([clientId, loginId, text, type, attachments] {
        return Send(clientId, loginId, QStringLiteral("反馈意见"), text, type, attachments);
    }));
}

bool FeedbackStackedWidget::IsSubmitting() const
{
    // True from setFuture until the run ends. Before the first submit, the watcher has no future
    // and reports false.
    return m_submitRun->isRunning();
}

void FeedbackStackedWidget::ShowSubmitting(bool submitting)
{
    // What the user wrote is cleared after a successful send, so it cannot
    // change while it is on its way.
    m_ui->textEdit->setReadOnly(submitting);
    m_ui->insertImageBtn->setEnabled(!submitting);
    m_ui->feedback_submit_btn->setEnabled(!submitting);
    m_ui->feedback_submit_btn->setText(submitting ? kSubmittingText : kSubmitText);
}

void FeedbackStackedWidget::OnSubmitFinished()
{
    // Restored before the notice, so the page is usable again even if the notice blocks.
    ShowSubmitting(false);
    const int result = m_submitRun->result();
    // The user reads "反馈成功" beside what was sent; it goes afterwards.
    QPointer<FeedbackStackedWidget> self(this);
    notice(ResultMessage(result));
    // Any failure, timeout included, keeps the text and images so the user can send again.
    if (!self || result != NetworkHandler::kSuccess)
        return;
    m_ui->textEdit->clear();
    // Set directly to the zero count, in case clear() leaves the label as it was.
    m_ui->countLabel->setText(QStringLiteral("0/%1").arg(kMaxTextLength));
}

QString FeedbackStackedWidget::ResultMessage(int result)
{
    if (result == NetworkHandler::kSuccess)
        return QStringLiteral("反馈成功");
    if (result == NetworkHandler::kTimedOut)
        return QStringLiteral("反馈超时");
    return QStringLiteral("反馈异常");
}

QList<FeedbackAttachment> FeedbackStackedWidget::Attachments(const QList<QString>& imageList) const
{
    QList<FeedbackAttachment> attachments;
    for (const QString& entry : imageList)
        attachments.append(Attachment(entry));
    return attachments;
}

int FeedbackStackedWidget::UploadFeedbackInfo(QString clientid, QString loginid, QString title, QString content,
                                              QString type, QList<QString> imageList)
{
    // The same upload as the submit slot, but built and sent on the calling thread, which is
    // blocked until Send returns.
    return Send(clientid, loginid, title, content, type, Attachments(imageList));
}

int FeedbackStackedWidget::Send(QString clientid, QString loginid, QString title, QString content, QString type,
                                QList<FeedbackAttachment> attachments)
{
    // The page's own form of the upload: the client id as its MD5, and the
    // product's CA alone trusted.
    const NetworkHandler::FormFields fields{
        {QStringLiteral("clientid"), NetworkHandler::PasswordDigest(clientid)},
        {QStringLiteral("loginid"), loginid},
        {QStringLiteral("title"), title},
        {QStringLiteral("content"), content},
        {QStringLiteral("type"), type},
        {QStringLiteral("fromos"), QString::number(Utils::GetOSTypeIndex())}};
    // A fresh handler for each call, so concurrent runs share no handler state.
    NetworkHandler handler;
    return handler.PostFeedback(NetworkHandler::FeedbackBody(fields, attachments),
                                QStringLiteral(":/lumora_server.cer"));
}

QString FeedbackStackedWidget::WebFeedbackUrl(QString serverText, const QUrl& domain)
{
    // Newlines are removed, then surrounding spaces are trimmed. For example, " host:8080\n"
    // becomes "host:8080".
    serverText.remove(QLatin1Char('\n'));
    serverText = serverText.trimmed();
    if (serverText.isEmpty()) {
        const int defaultPort = domain.scheme() == QLatin1String("http") ? 80 : 443;
        serverText = QStringLiteral("%1:%2").arg(domain.host()).arg(domain.port(defaultPort));
    }
    return domain.scheme() + QStringLiteral("://") + serverText + QStringLiteral("/index.html#/sy?ck=yhfk");
}

void FeedbackStackedWidget::SlotOpenWebFeedback()
{
    // Read as missing when no regular file stands there (never waited on),
    // and said.
    const QString path = Config::configDirPath() + QStringLiteral("server");
    const RegularFile server(path);
    QByteArray bytes;
    // A read that fails leaves bytes empty, which falls back to the domain's host and port.
    server.readAll(&bytes);
    if (server.occupied())
        notice(CoreReasonText::Open(server.found(), path));
    const QString serverText = QString::fromUtf8(bytes);
    // The address is opened even after a notice about the server file.
    QDesktopServices::openUrl(QUrl(WebFeedbackUrl(serverText, Config::Instance()->domain()), QUrl::TolerantMode));
}
