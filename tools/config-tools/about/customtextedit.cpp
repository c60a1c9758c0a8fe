/*
 * A text editor that accepts images. Image files dropped on it are inserted at the cursor as
 * document resources, and so is anything pasted through its own context menu, whether files or
 * clipboard image data. Every insertion is recorded in m_imageList. A file is recorded by its
 * path. A clipboard image is recorded by a generated name, and its QImage is kept in
 * m_pastedImages. GetImageNameList matches these records against the current HTML and drops the
 * entries the user has since deleted.
 */
#include "customtextedit.h"

#include "regularfile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// What follows the last "/" (the whole text when there is none).
QString lastSegment(const QString& text)
{
    // With no slash, lastIndexOf returns -1, so mid(0) gives the whole text. For example,
    // "a/b.png" gives "b.png".
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

// The resource name of an image file: its file URL as text.
QString resourceName(const QString& path)
{
    return QUrl(QStringLiteral("file://%1").arg(path), QUrl::TolerantMode).toString();
}

} // namespace

CustomTextEdit::CustomTextEdit(QWidget* parent)
    : QTextEdit(parent)
{
    InitWidget();
}

CustomTextEdit::~CustomTextEdit() = default;

void CustomTextEdit::InitWidget()
{
    setStyleSheet(QStringLiteral("border: 1px solid #CCCCCC;font-size:15px;"));
    // This counter only grows, so the names generated for clipboard images never repeat within one
    // editor.
    m_pasteCounter = 0;
    m_menu = new QMenu(this);
    m_pasteAction = new QAction(QIcon(QStringLiteral(":/image/copyImage.png")), QStringLiteral("粘贴图片"), m_menu);
    m_pasteAction->setObjectName(QStringLiteral("paste_image_action"));
    m_menu->addAction(m_pasteAction);
    connect(m_pasteAction, &QAction::triggered, this, &CustomTextEdit::CopyImageToCursor);
    // Requesting a custom menu replaces QTextEdit's standard context menu, so image pasting is its
    // only entry.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CustomTextEdit::ShowMenuSlot);
}

bool CustomTextEdit::InsertImageToTheDoc(QString path)
{
    return IsFileAImage(path) && InsertImageToCursor(path);
}

bool CustomTextEdit::IsFileAImage(QString path)
{
    if (path.isEmpty())
        return false;
    // Judged on the bytes of a regular file, never by an open() that waits.
    RegularFile::Found found = RegularFile::Found::Missing;
    const QByteArray bytes = RegularFile::Read(path, &found);
    if (found != RegularFile::Found::File)
        return false;
    // The type is judged from the file name together with the bytes read. Only types under image/
    // pass. A path that is missing, or that is not a regular file, has already failed above.
    return QMimeDatabase().mimeTypeForFileNameAndData(path, bytes).name().startsWith(QLatin1String("image/"));
}

bool CustomTextEdit::InsertImageToCursor(QString path)
{
    QFile file;
    if (!RegularFile(path).open(file))
        return false;
    QImageReader reader(&file);
    // The format is decided from the content, so an image with a misleading extension still
    // decodes.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    // A file that only looks like an image would show as an empty box and
    // go up with the feedback; leave it out.
    if (image.isNull())
        return false;
    const int w = image.width();
    const int h = image.height();
    double width = w;
    double height = h;
    // Only images wider than the limit shrink, and they keep their aspect ratio. For example, if
    // the limit were 500, a 1000 by 600 image would become 500 by 300. Narrower images keep their
    // own size.
    if (w > kMaxImageWidth) {
        height = double(h) / w * kMaxImageWidth;
        width = kMaxImageWidth;
        image = image.scaled(kMaxImageWidth, int(height), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    InsertImageResource(resourceName(path), image, width, height);
    m_imageList.append(path);
    return true;
}

void CustomTextEdit::InsertImageResource(const QString& name, const QImage& image, double width, double height)
{
    // The image is registered under this name before the format refers to it, so the document
    // displays it from memory instead of loading the name as a URL.
    document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(width);
    format.setHeight(height);
    textCursor().insertImage(format);
}

void CustomTextEdit::InsertImageFiles(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (IsFileAImage(path))
            InsertImageToCursor(path);
    }
}

bool CustomTextEdit::IsPastedImage(const QString& name) const
{
    return m_pastedImages.contains(name);
}

QImage CustomTextEdit::PastedImage(const QString& name) const
{
    return m_pastedImages.value(name);
}

void CustomTextEdit::dragEnterEvent(QDragEnterEvent* event)
{
    // Only URL lists are accepted. Dragged text or raw image data is refused here, so none of it
    // reaches a drop.
    if (event->mimeData()->hasFormat(kUriList))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CustomTextEdit::dropEvent(QDropEvent* event)
{
    // The drop is accepted even when no URL was an image. Unreadable or non-image files are
    // skipped silently.
    InsertImageFiles(event->mimeData()->urls());
    event->acceptProposedAction();
}

void CustomTextEdit::ShowMenuSlot(QPoint point)
{
    Q_UNUSED(point);
    m_menu->exec(QCursor::pos());
}

void CustomTextEdit::CopyImageToCursor()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    // The two checks are independent. Clipboard data that carries both URLs and image data inserts
    // the files first, then the image.
    if (data->hasFormat(kUriList))
        InsertImageFiles(data->urls());
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull())
            return;
        const QString name = QStringLiteral("drop_image_%1").arg(m_pasteCounter++);
        InsertImageResource(name, image, image.width(), image.height());
        m_pastedImages.insert(name, image);
        m_imageList.append(name);
    }
}

// The exported HTML holds an image's resource name HTML-escaped, and a
// file's URL percent-encodes some characters of its name; any of these
// forms counts.
bool CustomTextEdit::OccursInText(const QString& entry, const QString& html) const
{
    const QString fileName = lastSegment(entry);
    // A pasted image's entry is its generated name, which has no slash, so its URL form is the
    // name itself.
    const QString urlName = m_pastedImages.contains(entry) ? fileName : lastSegment(resourceName(entry));
    for (const QString& form : {fileName, fileName.toHtmlEscaped(), urlName, urlName.toHtmlEscaped()}) {
        if (html.contains(form))
            return true;
    }
    return false;
}

QList<QString> CustomTextEdit::GetImageNameList()
{
    // Presence is judged by text containment of the entry's last segment. Two files with the same
    // name in different folders therefore both stay listed while either one remains in the text.
    const QString html = document()->toHtml();
    QList<QString> kept;
    for (const QString& entry : qAsConst(m_imageList)) {
        // Duplicates are dropped: a file inserted twice is listed once.
        if (!kept.contains(entry) && OccursInText(entry, html))
            kept.append(entry);
    }
    m_imageList = kept;
    // Pasted images that are gone from the text are forgotten, so PastedImage returns a null image
    // for them from then on.
    for (auto it = m_pastedImages.begin(); it != m_pastedImages.end();) {
        it = kept.contains(it.key()) ? std::next(it) : m_pastedImages.erase(it);
    }
    return m_imageList;
}
