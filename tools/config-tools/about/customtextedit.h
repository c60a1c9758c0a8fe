#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QTextEdit>

class QAction;
class QMenu;

// The feedback text box: rich text that also takes images, dropped as
// files, pasted from the clipboard through its context menu ("粘贴图片") or
// inserted by the page. It keeps the list of images the page uploads: the
// path of every image inserted from a file and the name ("drop_image_N") of
// every bitmap pasted from the clipboard.
class CustomTextEdit : public QTextEdit {
    Q_OBJECT

public:
    // Widest an inserted image file is shown; wider ones are scaled down.
    static const int kMaxImageWidth = 256;

    explicit CustomTextEdit(QWidget* parent = nullptr);
    ~CustomTextEdit() override;

    // Inserts the image file at the cursor; false, and nothing changed, when
    // it is no image or cannot be read.
    bool InsertImageToTheDoc(QString path);
    // The images still in the text, each once, in insertion order.
    QList<QString> GetImageNameList();
    // Whether the system's MIME database takes the file for an image.
    bool IsFileAImage(QString path);
    // false when the file cannot be read as an image.
    bool InsertImageToCursor(QString path);

    // Whether an entry of the image list is a pasted bitmap (it has no file).
    bool IsPastedImage(const QString& name) const;
    // The pasted bitmap of that name; a null image for any other entry.
    QImage PastedImage(const QString& name) const;

public slots:
    void CopyImageToCursor();
    void ShowMenuSlot(QPoint point);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void InitWidget();
    void InsertImageFiles(const QList<QUrl>& urls);
    void InsertImageResource(const QString& name, const QImage& image, double width, double height);
    bool OccursInText(const QString& entry, const QString& html) const;

    QList<QString> m_imageList;
    QHash<QString, QImage> m_pastedImages;
    int m_pasteCounter = 0;
    QMenu* m_menu = nullptr;
    QAction* m_pasteAction = nullptr;
};
