// The feedback editor: which files count as images, the size images are
// shown in, drops and pastes, and the list of images the page uploads
// (pruned of what the user deleted, each once, with names that HTML or a
// URL write differently).
#include "customtextedit.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

namespace {

// Saves a solid image in the given format, so its content and not its extension decides what it
// is: "photo" is saved as JPG. It returns an empty string when the save fails, and callers such as
// namesWrittenOtherwiseInHtmlStayListed check for that.
QString imageFile(const QString& name, int width, int height, const char* format = "PNG")
{
    const QString path = TestEnv::tmpDir() + QStringLiteral("/") + name;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image.save(path, format) ? path : QString();
}

// Every image in the text, in order: its resource name and display size.
struct Shown {
    QString name;
    double width;
    double height;
};

// Walks every block and fragment in document order. One fragment can cover several neighbouring
// characters that share one image format, and each of those characters is an image.
QList<Shown> shownImages(const QTextDocument* document)
{
    QList<Shown> images;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                // Appends one entry per character, so two copies of one image inserted side by
                // side give two entries even when they share a fragment.
                for (int i = 0; i < it.fragment().length(); ++i)
                    images.append({image.name(), image.width(), image.height()});
            }
        }
    }
    return images;
}

// A drop goes to the widget that accepted the drag's entry.
void drop(CustomTextEdit& edit, QMimeData* data)
{
    // Both events point at the caller's `data`. The events live on the stack and do not own it, so
    // nothing is deleted here.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &enter);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &event);
}

// Deletes the `index`th character of the text (an image counts as one).
void deleteAt(CustomTextEdit& edit, int index, int count = 1)
{
    // Selects from `index` to `index + count` and removes that span. With count 2 at index 2, the
    // characters at 2 and 3 both go.
    QTextCursor cursor(edit.document());
    cursor.setPosition(index);
    cursor.setPosition(index + count, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

} // namespace

// Each slot builds its own editor and writes its images under TestEnv::tmpDir(), where a name used
// by an earlier slot, such as a.png, is written over. QtTest runs the slots in the order declared
// here.
class TestCustomTextEdit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void fileIsAnImage_data();
    void fileIsAnImage();
    void displaySize_data();
    void displaySize();
    void unreadableImageIsNotInserted();
    void dropInsertsImagesInOrder();
    void dragNeedsAUriList();
    void pasteTakesFilesAndBitmaps();
    void listKeepsEachImageOnceAndDropsDeleted();
    void namesWrittenOtherwiseInHtmlStayListed_data();
    void namesWrittenOtherwiseInHtmlStayListed();
    void shorterNameInsideALongerOneStays();
    void clearedTextEmptiesTheList();
};

void TestCustomTextEdit::initTestCase()
{
    TestEnv::requireIsolation();
}

void TestCustomTextEdit::fileIsAnImage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("image");
    // These files are written when the data function runs, before fileIsAnImage takes each row.
    QTest::newRow("png") << imageFile("a.png", 4, 4) << true;
    QTest::newRow("jpeg content without extension") << imageFile("photo", 4, 4, "JPG") << true;
    const QString text = TestEnv::tmpDir() + "/notes.txt";
    QVERIFY(TestEnv::writeFile(text, "just words\n"));
    QTest::newRow("text file") << text << false;
    // This file is never written, so the row checks a path that does not exist.
    QTest::newRow("missing") << TestEnv::tmpDir() + "/gone.png" << false;
    QTest::newRow("empty path") << QString() << false;
}

void TestCustomTextEdit::fileIsAnImage()
{
    QFETCH(QString, path);
    QFETCH(bool, image);
    CustomTextEdit edit;
    // Whether a file counts as an image must agree with whether inserting it succeeds. The list
    // then holds one entry if it was inserted and none otherwise.
    QCOMPARE(edit.IsFileAImage(path), image);
    QCOMPARE(edit.InsertImageToTheDoc(path), image);
    QCOMPARE(edit.GetImageNameList().size(), image ? 1 : 0);
}

void TestCustomTextEdit::displaySize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("shownWidth");
    QTest::addColumn<double>("shownHeight");
    // Wide images are scaled down to a width of 256 with their aspect kept: 1024x768 gives 256 and
    // 768*256/1024 = 192. Images no wider than 256 keep their size.
    QTest::newRow("wide") << 1024 << 768 << 256.0 << 192.0;
    QTest::newRow("narrow keeps its size") << 200 << 300 << 200.0 << 300.0;
    QTest::newRow("exactly 256") << 256 << 10 << 256.0 << 10.0;
    // Traced: 300x100 gives a height of 100/300*256 = 85.33…, and the shown height must keep the
    // fraction.
    QTest::newRow("height not rounded") << 300 << 100 << 256.0 << 100.0 / 300 * 256;
}

void TestCustomTextEdit::displaySize()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, shownWidth);
    QFETCH(double, shownHeight);
    const QString path = imageFile(QStringLiteral("size.png"), width, height);
    CustomTextEdit edit;
    QVERIFY(edit.InsertImageToTheDoc(path));
    const QList<Shown> shown = shownImages(edit.document());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().width, shownWidth);
    QCOMPARE(shown.first().height, shownHeight);
    // The resource is looked up under the fragment's name, so it is the scaled picture the
    // document holds and not the file.
    const QImage resource = edit.document()->resource(QTextDocument::ImageResource, QUrl(shown.first().name)).value<QImage>();
    // The stored image's size is compared with the truncated display size, 85 for a shown height
    // of 85.33.
    QCOMPARE(resource.width(), int(shownWidth));
    QCOMPARE(resource.height(), int(shownHeight));
}

void TestCustomTextEdit::unreadableImageIsNotInserted()
{
    // Named like an image and starting like one, but no picture inside.
    const QString path = TestEnv::tmpDir() + "/broken.png";
    QVERIFY(TestEnv::writeFile(path, QByteArray::fromHex("89504E470D0A1A0A") + "garbage"));
    CustomTextEdit edit;
    // A failed insertion must leave neither an object character in the text nor an entry in the
    // list.
    QVERIFY(!edit.InsertImageToTheDoc(path));
    QVERIFY(edit.toPlainText().isEmpty());
    QVERIFY(edit.GetImageNameList().isEmpty());
}

void TestCustomTextEdit::dropInsertsImagesInOrder()
{
    const QString first = imageFile("first.png", 3, 3);
    const QString second = imageFile("second.bmp", 3, 3, "BMP");
    const QString text = TestEnv::tmpDir() + "/readme.txt";
    QVERIFY(TestEnv::writeFile(text, "text\n"));
    CustomTextEdit edit;
    QMimeData data;
    // The text file sits between the two images; it is skipped, and the images are listed in drop
    // order.
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(text), QUrl::fromLocalFile(second)});
    drop(edit, &data);
    QCOMPARE(edit.GetImageNameList(), (QList<QString>{first, second}));
    // No text is inserted for the dropped files.
    QCOMPARE(edit.toPlainText(), QString(2, QChar::ObjectReplacementCharacter));
}

void TestCustomTextEdit::dragNeedsAUriList()
{
    CustomTextEdit edit;
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(imageFile("x.png", 2, 2))});
    // A drag that carries URLs is accepted on entry; one that carries only text is refused.
    QDragEnterEvent withFiles(QPoint(1, 1), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &withFiles);
    QVERIFY(withFiles.isAccepted());
    QMimeData text;
    text.setText(QStringLiteral("words"));
    QDragEnterEvent withText(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &withText);
    QVERIFY(!withText.isAccepted());
}

void TestCustomTextEdit::pasteTakesFilesAndBitmaps()
{
    const QString file = imageFile("clip.png", 5, 5);
    CustomTextEdit edit;
    // On the heap because QClipboard::setMimeData takes ownership of the data.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    QImage bitmap(600, 40, QImage::Format_RGB32);
    bitmap.fill(Qt::red);
    data->setImageData(bitmap);
    QApplication::clipboard()->setMimeData(data);
    edit.CopyImageToCursor();

    QImage second(7, 9, QImage::Format_RGB32);
    second.fill(Qt::blue);
    QApplication::clipboard()->setImage(second);
    // The context-menu action, found by its object name, must paste as CopyImageToCursor does. Its
    // bitmap gets the next name, drop_image_1.
    edit.findChild<QAction*>(QStringLiteral("paste_image_action"))->trigger();

    QCOMPARE(edit.GetImageNameList(), (QList<QString>{file, "drop_image_0", "drop_image_1"}));
    // Pasted bitmaps are shown at their own size, not scaled.
    const QList<Shown> shown = shownImages(edit.document());
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown.at(1).name, QStringLiteral("drop_image_0"));
    // The bitmap is 600 wide, more than the 256 that files are scaled to.
    QCOMPARE(shown.at(1).width, 600.0);
    QVERIFY(edit.IsPastedImage("drop_image_1"));
    QVERIFY(!edit.IsPastedImage(file));
    // Pasted names map to their bitmaps; a file path is not a pasted image and yields a null
    // image.
    QCOMPARE(edit.PastedImage("drop_image_1").size(), QSize(7, 9));
    QVERIFY(edit.PastedImage(file).isNull());
}

void TestCustomTextEdit::listKeepsEachImageOnceAndDropsDeleted()
{
    const QString a = imageFile("a1.png", 2, 2);
    const QString b = imageFile("b1.png", 2, 2);
    const QString c = imageFile("c1.png", 2, 2);
    CustomTextEdit edit;
    // The leading "x" puts the images at positions 1 to 4: a, a, b, c. A duplicate path is listed
    // once.
    edit.insertPlainText("x");
    for (const QString& path : {a, a, b, c})
        QVERIFY(edit.InsertImageToTheDoc(path));
    QCOMPARE(edit.GetImageNameList(), (QList<QString>{a, b, c}));
    // The second copy of a and b, side by side, go.
    deleteAt(edit, 2, 2);
    QCOMPARE(edit.GetImageNameList(), (QList<QString>{a, c}));
    // Position 1 holds the remaining a, so only c is left.
    deleteAt(edit, 1);
    QCOMPARE(edit.GetImageNameList(), (QList<QString>{c}));
}

void TestCustomTextEdit::namesWrittenOtherwiseInHtmlStayListed_data()
{
    QTest::addColumn<QString>("name");
    // These names use characters that HTML escapes or that URLs percent-encode. The list must
    // still give back the path exactly as it was inserted.
    QTest::newRow("ampersand") << "tom&jerry.png";
    QTest::newRow("angle brackets") << "<b>.png";
    QTest::newRow("quote") << "say \"hi\".png";
    QTest::newRow("hash and percent") << "#1 100%.png";
    QTest::newRow("blank and Chinese") << "截图 一.png";
}

void TestCustomTextEdit::namesWrittenOtherwiseInHtmlStayListed()
{
    QFETCH(QString, name);
    const QString path = imageFile(name, 3, 3);
    QVERIFY(!path.isEmpty());
    CustomTextEdit edit;
    QVERIFY(edit.InsertImageToTheDoc(path));
    QCOMPARE(edit.GetImageNameList(), (QList<QString>{path}));
    // Clearing the text removes every image, so the list must empty even for these names.
    edit.clear();
    QVERIFY(edit.GetImageNameList().isEmpty());
}

void TestCustomTextEdit::shorterNameInsideALongerOneStays()
{
    // The list goes by names found in the text: a.png is found inside
    // aa.png, so it stays although the user deleted it.
    const QString a = imageFile("a.png", 2, 2);
    const QString aa = imageFile("aa.png", 2, 2);
    CustomTextEdit edit;
    QVERIFY(edit.InsertImageToTheDoc(a));
    QVERIFY(edit.InsertImageToTheDoc(aa));
    // Position 0 is a.png; aa.png is left in the text.
    deleteAt(edit, 0);
    QCOMPARE(edit.GetImageNameList(), (QList<QString>{a, aa}));
}

void TestCustomTextEdit::clearedTextEmptiesTheList()
{
    CustomTextEdit edit;
    QVERIFY(edit.InsertImageToTheDoc(imageFile("z.png", 2, 2)));
    // This is this editor's first paste, so the bitmap is named drop_image_0.
    QApplication::clipboard()->setImage(QImage(3, 3, QImage::Format_RGB32));
    edit.CopyImageToCursor();
    QCOMPARE(edit.GetImageNameList().size(), 2);
    edit.clear();
    QVERIFY(edit.GetImageNameList().isEmpty());
    // After clear, the old pasted name no longer counts as pasted.
    QVERIFY(!edit.IsPastedImage("drop_image_0"));
    // The counter goes on: names stay unique.
    QApplication::clipboard()->setImage(QImage(3, 3, QImage::Format_RGB32));
    edit.CopyImageToCursor();
    QCOMPARE(edit.GetImageNameList(), (QList<QString>{"drop_image_1"}));
}

// A full QApplication rather than a GUI-less one, because the slots create widgets and use the
// clipboard.
QTEST_MAIN(TestCustomTextEdit)
#include "tst_customtextedit.moc"
