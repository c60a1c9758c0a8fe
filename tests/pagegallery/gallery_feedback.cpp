// The feedback page: empty, with a text and images, with a text that is too
// long; and its notices with two lines.
#include "corereasontext.h"
#include "customizemessageboxdialog.h"
#include "customtextedit.h"
#include "feedbackstackedwidget.h"
#include "galleryregistry.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPainter>
#include <QRadioButton>
#include <QTextCursor>

namespace {

QWidget* feedbackPage(const std::function<void(FeedbackStackedWidget*, CustomTextEdit*)>& prepare = {})
{
    return MainWindowOnPage("feedback_option_button", [prepare](QWidget* window) {
        auto* page = window->findChild<FeedbackStackedWidget*>();
        if (prepare)
            prepare(page, page->findChild<CustomTextEdit*>(QStringLiteral("textEdit")));
    });
}

// A screenshot-like picture: a window frame with a few lines of "text".
QImage sampleShot(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(245, 247, 250));
    QPainter painter(&image);
    painter.fillRect(0, 0, width, height / 8, QColor(77, 156, 248));
    painter.setPen(QColor(180, 186, 194));
    for (int y = height / 4; y < height - 10; y += 16)
        painter.drawLine(20, y, width - 20 - (y * 7) % (width / 3), y);
    return image;
}

} // namespace

QUILLON_GALLERY_SHOT(feedback_page, [] { return feedbackPage(); });
QUILLON_GALLERY_SHOT(feedback_page_with_images, [] {
    return feedbackPage([](FeedbackStackedWidget* page, CustomTextEdit* edit) {
        page->findChild<QRadioButton*>(QStringLiteral("improve_radio_btn"))->setChecked(true);
        edit->setPlainText(QStringLiteral("候选框在第二块屏幕上出现在错误的位置，截图如下：\n"));
        edit->moveCursor(QTextCursor::End);
        const QString file = QDir::tempPath() + QStringLiteral("/feedback_gallery_shot.png");
        sampleShot(640, 360).save(file, "PNG");
        edit->InsertImageToTheDoc(file);
        edit->insertPlainText(QStringLiteral("\n"));
        QApplication::clipboard()->setImage(sampleShot(120, 80));
        edit->CopyImageToCursor();
        edit->insertPlainText(QStringLiteral("\n联系方式：user@example.com"));
    });
});
QUILLON_GALLERY_SHOT(feedback_page_too_long, [] {
    return feedbackPage([](FeedbackStackedWidget*, CustomTextEdit* edit) {
        edit->setPlainText(QStringLiteral("输入法在浏览器里偶尔无法切换中英文。").repeated(30));
    });
});

namespace {

QWidget* feedbackNotice(const QString& text)
{
    auto* dialog = new CustomizeMessageBoxDialog(text);
    dialog->SetTitle(QStringLiteral("系统提示"));
    dialog->EnableWithReturnValue(false);
    return dialog;
}

} // namespace

QUILLON_GALLERY_SHOT(feedback_bad_image_notice, [] { return feedbackNotice(QStringLiteral("文件格式异常\nphoto.JPG")); });
// Something that is no regular file chosen as a picture, or standing in the
// domain file's place: what stands there, never waited on.
QUILLON_GALLERY_SHOT(feedback_not_a_file_notice, [] {
    return feedbackNotice(
        CoreReasonText::Open(RegularFile::Found::NotRegular, QStringLiteral("/home/user/.config/fcitx-quillon/server")));
});
QUILLON_GALLERY_SHOT(feedback_unreadable_image_notice,
                     [] { return feedbackNotice(QStringLiteral("图片文件无法读取\n屏幕截图 2026-12-14.png")); });
