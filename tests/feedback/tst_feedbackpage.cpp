// The feedback page: the image signature check, the counter, the refusals
// before anything is sent, the request as the server receives it part by
// part, the server's answers with the message shown and whether the text is
// kept, the reset, the web feedback address and the main window's button.
#include "../about/modalscript.h"
#include "config.h"
#include "corereasontext.h"
#include "customtextedit.h"
#include "fakeserver.h"
#include "feedbackstackedwidget.h"
#include "mainwindow.h"
#include "notafile.h"
#include "testenv.h"
#include "utils.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

namespace {

// The endpoint the feedback is posted to. Recorded requests are filtered by this path, and
// answers() binds its reply to "POST " plus this path, so a GET to it would not match.
const QString kPath = QStringLiteral("/manuapi/v1/feedback/submitfeedback");

QString md5Hex(const QString& text)
{
    // The expected clientid form part is the lowercase hex MD5 of the UTF-8 bytes of the host MAC.
    // By contrast, the clientid query item carries the MAC itself.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString tmpPath(const QString& name)
{
    // Every file the tests write lands under the per-test temporary directory, so rows that reuse
    // a name overwrite each other's file.
    return TestEnv::tmpDir() + QStringLiteral("/") + name;
}

// A real PNG picture, padded at the end to `size` bytes when that is larger.
QByteArray pngOfSize(int size)
{
    // A 4x3 solid image saved as PNG gives a small but valid picture. Zero bytes appended after
    // the encoded data keep the signature at the front while reaching an exact size. For example,
    // pngOfSize(2097151) is exactly 2097151 bytes, and size 0 leaves the natural encoding.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Padding happens only when the encoding is shorter than asked. A size smaller than the
    // encoding, including 0, returns the PNG unpadded.
    if (bytes.size() < size)
        bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

QString writePng(const QString& name, int size = 0)
{
    const QString path = tmpPath(name);
    // An empty string on a failed write makes the following InsertImageToTheDoc receive an empty
    // path, so its QVERIFY fails at that line.
    return TestEnv::writeFile(path, pngOfSize(size)) ? path : QString();
}

// The user's side: every message box's text is noted and answered with OK.
struct User {
    // Texts in the order the dialogs appeared. Each flow under test is expected to produce exactly
    // one.
    QStringList messages;
    ModalScript::Handler handler()
    {
        // The lambda captures this, so the User must outlive the ModalScript holding the handler.
        // In submit(), user is declared before script and is therefore destroyed after it.
        return [this](QWidget* dialog) {
            // Relies on the page's own message box carrying a label named content_label and a
            // button named ok_push_button. Other dialogs, such as QFileDialog, are routed
            // elsewhere in notAFileIsNeverWaitedOn.
            messages << dialog->findChild<QLabel*>(QStringLiteral("content_label"))->text();
            dialog->findChild<QPushButton*>(QStringLiteral("ok_push_button"))->click();
        };
    }
};

// Receives the URLs the page hands to QDesktopServices::openUrl once registered with
// setUrlHandler, so no browser is started. The slot is looked up by the name "open".
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Appends in call order, so the index into urls matches the click order.
    void open(const QUrl& url) { urls << url; }
};

CustomTextEdit* editor(FeedbackStackedWidget& page)
{
    return page.findChild<CustomTextEdit*>(QStringLiteral("textEdit"));
}

QString counter(FeedbackStackedWidget& page)
{
    // The counter reads "n/500" while the text fits, and the too-long text otherwise.
    return page.findChild<QLabel*>(QStringLiteral("countLabel"))->text();
}

// Clicks "提交" and returns the messages shown once the page has its answer
// (every way ends in one message).
QStringList submit(FeedbackStackedWidget& page)
{
    User user;
    ModalScript script(user.handler());
    // The wait needs both conditions. A message alone may come before the page has left its
    // submitting state, and the text checks that follow depend on that state having ended.
    page.findChild<QPushButton*>(QStringLiteral("feedback_submit_btn"))->click();
    // The 30 second ceiling has to exceed the page's own timeout, so that the "silence" row sees
    // "反馈超时" rather than no message at all.
    QTest::qWaitFor([&] { return !user.messages.isEmpty() && !page.IsSubmitting(); }, 30000);
    return user.messages;
}

} // namespace

class TestFeedbackPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void imageSignature_data();
    void imageSignature();
    void counterShowsLengthOrTooLong();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void imagesJustUnderTwoMiBAreSent();
    void textOnlyRequest();
    void requestWithImages();
    void answers_data();
    void answers();
    void resetChecksBugAndEmptiesTheText();
    void webFeedbackAddress_data();
    void webFeedbackAddress();
    void sideButtonOpensThePage();
    void notAFileIsNeverWaitedOn_data();
    void notAFileIsNeverWaitedOn();

private:
    // The one request the server received for a feedback.
    RecordedRequest sentFeedback();
    // A single server process serves every test function. It is started once in initTestCase and
    // reset per function in init().
    std::unique_ptr<FakeServer> m_server;
};

void TestFeedbackPage::initTestCase()
{
    // The isolation check runs before the server writes server.ini or Config touches the
    // configuration directory.
    TestEnv::requireIsolation();
    m_server = std::make_unique<FakeServer>(FakeServer::devScenario());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    // Config::Instance() is called only after server.ini points at the fake server.
    QVERIFY(m_server->writeServerIni());
    Config::Instance();
}

void TestFeedbackPage::init()
{
    // The scenario is restored because answers() replaces it. Requests are cleared so
    // sentFeedback() sees only this function's request. Each test starts logged out unless it logs
    // in itself.
    QVERIFY(m_server->setScenario(FakeServer::devScenario()));
    m_server->clearRequests();
    Config::SetIsLogin(0);
}

RecordedRequest TestFeedbackPage::sentFeedback()
{
    const QList<RecordedRequest> sent = m_server->requests(kPath);
    // Returns an empty RecordedRequest unless exactly one feedback was recorded. A duplicate
    // submission therefore fails the later part checks instead of passing on the first copy.
    return sent.size() == 1 ? sent.first() : RecordedRequest();
}

void TestFeedbackPage::imageSignature_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("accepted");
    // The same bytes are written under several names, so some rows differ only by extension. "jpeg
    // named png" shows that the content must fit the extension, not just any known type.
    const QByteArray jpeg = QByteArray::fromHex("FFD8FFE000104A46");
    QTest::newRow("jpeg") << "photo.jpeg" << jpeg << true;
    QTest::newRow("jpg") << "photo.jpg" << jpeg << true;
    QTest::newRow("upper-case extension") << "photo.JPG" << jpeg << false;
    QTest::newRow("jpeg named png") << "photo.png" << jpeg + "xx" << false;
    QTest::newRow("png") << "a.png" << pngOfSize(0) << true;
    QTest::newRow("gif") << "a.gif" << QByteArray("GIF89a\x01\x00\x01\x00", 10) << true;
    QTest::newRow("tif") << "a.tif" << QByteArray::fromHex("49492A0008000000") << true;
    QTest::newRow("tiff big-endian") << "a.tiff" << QByteArray::fromHex("4D4D002A00000008") << false;
    // The 6 and 5 byte rows bound the length the check needs for this signature: six bytes pass,
    // five do not.
    QTest::newRow("bmp of 6 bytes") << "a.bmp" << QByteArray("BM\0\0\0\0", 6) << true;
    QTest::newRow("bmp of 5 bytes") << "b.bmp" << QByteArray("BM\0\0\0", 5) << false;
    // A bare 8-byte signature is refused while a full encoded PNG passes, so the check reads past
    // the signature itself.
    QTest::newRow("png too short") << "short.png" << QByteArray::fromHex("89504E470D0A1A0A") << false;
    QTest::newRow("no extension") << "picture" << jpeg << false;
    QTest::newRow("webp") << "a.webp" << jpeg << false;
}

void TestFeedbackPage::imageSignature()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, accepted);
    const QString path = tmpPath(name);
    QVERIFY(TestEnv::writeFile(path, content));
    FeedbackStackedWidget page;
    QCOMPARE(page.IsImageContentMatchType(path), accepted);
    // Every row also checks that a path with no file is refused rather than accepted.
    QVERIFY(!page.IsImageContentMatchType(tmpPath("missing.jpg")));
}

void TestFeedbackPage::counterShowsLengthOrTooLong()
{
    FeedbackStackedWidget page;
    // A 500-character run of a single CJK character still shows 500/500, so characters rather than
    // bytes are counted. At 501 characters the too-long text replaces the count.
    QCOMPARE(counter(page), QStringLiteral("0/500"));
    editor(page)->setPlainText(QString(500, QChar(0x5b57)));
    QCOMPARE(counter(page), QStringLiteral("500/500"));
    editor(page)->setPlainText(QString(501, QLatin1Char('a')));
    QCOMPARE(counter(page), QStringLiteral("输入超长"));
    // An image counts as one character.
    editor(page)->setPlainText(QString(499, QLatin1Char('a')));
    // The cursor is moved to the end so the image goes after the 499 letters. 499 characters plus
    // one image gives 500/500.
    editor(page)->moveCursor(QTextCursor::End);
    QVERIFY(editor(page)->InsertImageToTheDoc(writePng("count.png")));
    QCOMPARE(counter(page), QStringLiteral("500/500"));
}

void TestFeedbackPage::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("imageBytes");   // one image of this size; 0 for none
    QTest::addColumn<bool>("imageGone");   // its file removed after insertion
    QTest::addColumn<QString>("message");
    // Each row expects exactly one message with this exact text. The "image file gone" text
    // carries a newline followed by the file name.
    QTest::newRow("empty") << "" << 0 << false << "反馈内容为空";
    QTest::newRow("501 characters") << QString(501, 'a') << 0 << false << "反馈内容超过500个字";
    // 2097152 bytes is 2 * 1024 * 1024 and is refused. imagesJustUnderTwoMiBAreSent sends 2097151
    // bytes, so the limit is strictly below 2 MiB.
    QTest::newRow("images of 2 MiB") << "看图" << 2097152 << false << "文件内容超过了2M";
    QTest::newRow("image file gone") << "看图" << 100 << true << "图片文件无法读取\ngone.png";
}

void TestFeedbackPage::refusedBeforeSending()
{
    QFETCH(QString, text);
    QFETCH(int, imageBytes);
    QFETCH(bool, imageGone);
    QFETCH(QString, message);
    FeedbackStackedWidget page;
    editor(page)->setPlainText(text);
    if (imageBytes) {
        // The gone file is removed only after insertion, so the document still refers to a path
        // that can no longer be read.
        const QString path = writePng(imageGone ? "gone.png" : "big.png", imageBytes);
        QVERIFY(editor(page)->InsertImageToTheDoc(path));
        if (imageGone)
            QVERIFY(QFile::remove(path));
    }
    // A refusal must leave the text and its images exactly as they were, checked through the HTML
    // snapshot.
    const QString before = editor(page)->toHtml();
    QCOMPARE(submit(page), QStringList{message});
    // Every refusal comes before any request reaches the server.
    QCOMPARE(m_server->requests(kPath).size(), 0);
    QCOMPARE(editor(page)->toHtml(), before);
}

void TestFeedbackPage::imagesJustUnderTwoMiBAreSent()
{
    FeedbackStackedWidget page;
    // No text is set here, so an image alone is enough to pass the empty check that the "empty"
    // row fails.
    const QString path = writePng("under.png", 2097151);
    QVERIFY(editor(page)->InsertImageToTheDoc(path));
    QCOMPARE(submit(page), QStringList{"反馈成功"});
    // The attachList part carries the whole file, padding included.
    QCOMPARE(sentFeedback().partData("attachList").size(), 2097151);
}

void TestFeedbackPage::textOnlyRequest()
{
    QVERIFY(Config::SetLoginId(QStringLiteral("u1001")));
    // Logging in makes the loginid part carry "u1001", where requestWithImages, logged out, sends
    // it empty.
    Config::SetIsLogin(1);
    FeedbackStackedWidget page;
    // Picking this type gives the type part "3".
    page.findChild<QRadioButton*>(QStringLiteral("function_radio_btn"))->click();
    // The newline, ampersand and angle brackets must arrive as typed in the content part, not as
    // escaped markup.
    const QString text = QStringLiteral("候选框闪烁\n第二行 & <b>");
    editor(page)->setPlainText(text);
    QCOMPARE(submit(page), QStringList{"反馈成功"});

    const RecordedRequest sent = sentFeedback();
    QCOMPARE(sent.method(), QStringLiteral("POST"));
    QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data"));
    // The query names are compared as a list, so their order is checked as well as their presence.
    QCOMPARE(sent.queryNames(), (QStringList{"version", "fromos", "clientid", "optype"}));
    QCOMPARE(sent.query("clientid"), Utils::GethostMac());
    QCOMPARE(sent.query("optype"), QStringLiteral("2"));
    QCOMPARE(sent.partNames(), (QStringList{"clientid", "loginid", "title", "content", "type", "fromos"}));
    // Each text part carries a single header, Content-Disposition, compared case-insensitively,
    // and no Content-Type.
    for (const QJsonValue& part : sent.parts()) {
        const QJsonArray headers = part.toObject().value("headers").toArray();
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers.first().toArray().first().toString().toLower(), QStringLiteral("content-disposition"));
    }
    QCOMPARE(sent.part("clientid").value("headers").toArray().first().toArray().last().toString(),
             QStringLiteral("form-data; name=\"clientid\""));
    // The part holds the MD5 hex of the MAC, while the query item checked above holds the MAC
    // itself.
    QCOMPARE(QString::fromLatin1(sent.partData("clientid")), md5Hex(Utils::GethostMac()));
    QCOMPARE(sent.partData("loginid"), QByteArray("u1001"));
    QCOMPARE(QString::fromUtf8(sent.partData("title")), QStringLiteral("反馈意见"));
    QCOMPARE(QString::fromUtf8(sent.partData("content")), text);
    QCOMPARE(sent.partData("type"), QByteArray("3"));
    QCOMPARE(sent.partData("fromos"), QByteArray::number(Utils::GetOSTypeIndex()));
}

void TestFeedbackPage::requestWithImages()
{
    FeedbackStackedWidget page;
    editor(page)->setPlainText(QStringLiteral("两张图"));
    editor(page)->moveCursor(QTextCursor::End);
    // Names that would break the part header unescaped, and a Chinese one.
    const QString quoted = writePng(QStringLiteral("say \"hi\" \\ 图.png"), 2097151 - 2000);
    // The CR LF in this name is dropped in the part's filename: "two\r\nlines.png" arrives as
    // "twolines.png".
    const QString broken = writePng(QStringLiteral("two\r\nlines.png"));
    QVERIFY(editor(page)->InsertImageToTheDoc(quoted));
    QVERIFY(editor(page)->InsertImageToTheDoc(broken));
    QImage bitmap(30, 20, QImage::Format_RGB32);
    bitmap.fill(Qt::magenta);
    // The pasted clipboard image has no file. It is sent as drop_image_0.png and decodes back to
    // the same size and colour.
    QApplication::clipboard()->setImage(bitmap);
    editor(page)->CopyImageToCursor();
    QCOMPARE(submit(page), QStringList{"反馈成功"});

    const RecordedRequest sent = sentFeedback();
    QCOMPARE(sent.partNames(), (QStringList{"clientid", "loginid", "title", "content", "type", "fromos",
                                            "attachList", "attachList", "attachList"}));
    // Logged out by init(), the loginid part is still present, only empty.
    QCOMPARE(sent.partData("loginid"), QByteArray());
    // No type was picked, so the default sends "1", the same value resetChecksBugAndEmptiesTheText
    // gets after a reset to bug.
    QCOMPARE(sent.partData("type"), QByteArray("1"));
    const QJsonArray parts = sent.parts();
    // Parts 6 to 8 are the attachments in insertion order: the two files first, then the pasted
    // image.
    const QJsonObject first = parts.at(6).toObject();
    QCOMPARE(first.value("filename").toString(), QStringLiteral("say \"hi\" \\ 图.png"));
    QCOMPARE(RecordedRequest::partData(first), TestEnv::readFile(quoted));
    QCOMPARE(first.value("headers").toArray().size(), 1);
    const QJsonObject second = parts.at(7).toObject();
    QCOMPARE(second.value("filename").toString(), QStringLiteral("twolines.png"));
    QCOMPARE(RecordedRequest::partData(second), TestEnv::readFile(broken));
    const QJsonObject pasted = parts.at(8).toObject();
    QCOMPARE(pasted.value("filename").toString(), QStringLiteral("drop_image_0.png"));
    const QImage received = QImage::fromData(RecordedRequest::partData(pasted), "PNG");
    QCOMPARE(received.size(), QSize(30, 20));
    QCOMPARE(received.pixelColor(5, 5), QColor(Qt::magenta));
    // Sent: the text box is empty again and its images gone from the list.
    QVERIFY(editor(page)->toPlainText().isEmpty());
    QVERIFY(editor(page)->GetImageNameList().isEmpty());
}

void TestFeedbackPage::answers_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("accepted") << FakeServer::envelope("200") << "反馈成功";
    QTest::newRow("code as a number") << FakeServer::json(QJsonObject{{"code", 200}}) << "反馈成功";
    QTest::newRow("refused") << FakeServer::envelope("500") << "反馈异常";
    QTest::newRow("code not decimal") << FakeServer::json(QJsonObject{{"code", "ok"}}) << "反馈异常";
    QTest::newRow("no code") << FakeServer::json(QJsonObject{{"message", "x"}}) << "反馈异常";
    QTest::newRow("not json") << FakeServer::text("<html>busy</html>") << "反馈异常";
    QTest::newRow("404") << FakeServer::status(404) << "反馈异常";
    QTest::newRow("500") << FakeServer::status(500) << "反馈异常";
    QTest::newRow("silence") << FakeServer::silence() << "反馈超时";
}

void TestFeedbackPage::answers()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, message);
    QJsonObject scenario = FakeServer::devScenario();
    // Only the feedback route is replaced. The rest of the dev scenario stays as init() set it.
    scenario.insert("POST " + kPath, reply);
    QVERIFY(m_server->setScenario(scenario));
    FeedbackStackedWidget page;
    // A non-default type is picked so the end of the test can show that no outcome resets it.
    page.findChild<QRadioButton*>(QStringLiteral("other_radio_btn"))->click();
    editor(page)->setPlainText(QStringLiteral("输入法很好用"));
    // What the page shows beside the message, in every case the text as sent:
    // a sent text goes only once the user has read "反馈成功".
    QStringList beside;
    User user;
    {
        // The text and counter are read while the message box is still open, before it is
        // dismissed. This shows that even on success they still hold the sent text at that moment.
        ModalScript script([&](QWidget* dialog) {
            beside << editor(page)->toPlainText() << counter(page);
            user.handler()(dialog);
        });
        page.findChild<QPushButton*>(QStringLiteral("feedback_submit_btn"))->click();
        // The closing brace ends the ModalScript before the checks, so no later dialog is answered
        // by this handler.
        QVERIFY(QTest::qWaitFor([&] { return !user.messages.isEmpty() && !page.IsSubmitting(); }, 30000));
    }
    QCOMPARE(user.messages, QStringList{message});
    QCOMPARE(beside, QStringList({QStringLiteral("输入法很好用"), QStringLiteral("6/500")}));
    // Every row, the timeout included, shows that one request did reach the server.
    QVERIFY(m_server->waitForRequests(1));
    const bool sent = message == QStringLiteral("反馈成功");
    // Only "反馈成功" empties the text and puts the counter back to 0/500. Every failure keeps the six
    // characters.
    QCOMPARE(editor(page)->toPlainText(), sent ? QString() : QStringLiteral("输入法很好用"));
    QCOMPARE(counter(page), sent ? QStringLiteral("0/500") : QStringLiteral("6/500"));
    // The type stays in every case.
    QVERIFY(page.findChild<QRadioButton*>(QStringLiteral("other_radio_btn"))->isChecked());
}

void TestFeedbackPage::resetChecksBugAndEmptiesTheText()
{
    FeedbackStackedWidget page;
    // A non-default type and a draft are set first so the reset has something to undo.
    page.findChild<QRadioButton*>(QStringLiteral("improve_radio_btn"))->click();
    editor(page)->setPlainText(QStringLiteral("草稿"));
    page.ResetConfigInfo();
    QVERIFY(page.findChild<QRadioButton*>(QStringLiteral("bug_radio_btn"))->isChecked());
    QVERIFY(editor(page)->toPlainText().isEmpty());
    QCOMPARE(counter(page), QStringLiteral("0/500"));
    editor(page)->setPlainText(QStringLiteral("再来"));
    QCOMPARE(submit(page), QStringList{"反馈成功"});
    // After the reset, a fresh submission carries type "1".
    QCOMPARE(sentFeedback().partData("type"), QByteArray("1"));
}

void TestFeedbackPage::webFeedbackAddress_data()
{
    QTest::addColumn<QString>("serverText");
    QTest::addColumn<QUrl>("domain");
    QTest::addColumn<QString>("url");
    // Every expected address ends in this same path and fragment.
    const QString path = QStringLiteral("/index.html#/sy?ck=yhfk");
    // The domain file's text is trimmed of the space and newline and wins over the domain
    // argument, its own port included. An empty or blank file falls back to the domain.
    QTest::newRow("domain file") << " ime.corvane.example:8443\n" << QUrl("https://127.0.0.1:9")
                                 << "https://ime.corvane.example:8443" + path;
    QTest::newRow("empty file") << "" << QUrl("https://srv.example:443") << "https://srv.example:443" + path;
    QTest::newRow("blank file") << " \n" << QUrl("https://srv.example:444") << "https://srv.example:444" + path;
    // A domain without a port gets the scheme's default added: 443 for https and 80 for http.
    QTest::newRow("https without port") << "" << QUrl("https://srv.example") << "https://srv.example:443" + path;
    QTest::newRow("http without port") << "" << QUrl("http://srv.example") << "http://srv.example:80" + path;
}

void TestFeedbackPage::webFeedbackAddress()
{
    QFETCH(QString, serverText);
    QFETCH(QUrl, domain);
    QFETCH(QString, url);
    QCOMPARE(FeedbackStackedWidget::WebFeedbackUrl(serverText, domain), url);
}

void TestFeedbackPage::sideButtonOpensThePage()
{
    UrlRecorder recorder;
    // Registering for https sends the page's openUrl calls to the recorder. The handler is removed
    // before any QCOMPARE, so a failed check cannot leave it pointing at the destroyed recorder.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    // Without the server file, the first click opens the fake server's own address and port.
    QFile::remove(Config::configDirPath() + QStringLiteral("server"));
    MainWindow window;
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("feedback_option_button"))->click();
    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    auto* page = qobject_cast<FeedbackStackedWidget*>(stack->currentWidget());
    QVERIFY(page);
    page->findChild<QPushButton*>(QStringLiteral("web_feedback_btn"))->click();
    // The file is written between the two clicks, and the second click uses it, so the file is
    // read at click time. With no port in the file, none is added.
    QVERIFY(TestEnv::writeConfigFile(QStringLiteral("server"), "forum.example\n"));
    page->findChild<QPushButton*>(QStringLiteral("web_feedback_btn"))->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.urls.size(), 2);
    QCOMPARE(recorder.urls.at(0).toString(),
             QStringLiteral("https://127.0.0.1:%1/index.html#/sy?ck=yhfk").arg(m_server->port()));
    QCOMPARE(recorder.urls.at(1).toString(), QStringLiteral("https://forum.example/index.html#/sy?ck=yhfk"));
}

void TestFeedbackPage::notAFileIsNeverWaitedOn_data()
{
    // "server": the domain file, read at 到官网论坛反馈; "chosen": a picture
    // chosen at 添加图片; "inserted": a picture inserted, then replaced
    // before 提交.
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("kind");
    // Three places times three kinds gives nine rows.
    for (const char* place : {"server", "chosen", "inserted"}) {
        for (const char* kind : {"FIFO", "link to a FIFO", "device"})
            QTest::addRow("%s: a %s", place, kind) << QString::fromLatin1(place) << QString::fromLatin1(kind);
    }
}

// Something that is no regular file stands where the page reads a file (a
// FIFO nobody writes into, a link to one, a device that never ends): the
// page never waits on it, says what stands there, goes on as without the
// file (the forum's page opens at the server's address; no picture is
// inserted or sent), and leaves it as it was.
void TestFeedbackPage::notAFileIsNeverWaitedOn()
{
    QFETCH(QString, place);
    QFETCH(QString, kind);
    // The server place uses the configuration directory's server file, while both picture places
    // use picture.png in the temporary directory.
    const QString path = place == QLatin1String("server") ? Config::configDirPath() + QStringLiteral("server")
                                                          : tmpPath(QStringLiteral("picture.png"));
    // Passes whether a leftover from an earlier row was removed or nothing was there.
    QVERIFY(QFile::remove(path) || !QFileInfo::exists(path));
    FeedbackStackedWidget page;
    std::unique_ptr<notafile::InPlace> standing;
    if (place == QLatin1String("inserted")) {
        editor(page)->setPlainText(QStringLiteral("看图"));
        // In the inserted place, a real PNG is inserted first. Its path is then taken over below,
        // before the click on 提交.
        QVERIFY(editor(page)->InsertImageToTheDoc(writePng(QStringLiteral("picture.png"))));
    }
    // The non-regular thing is made only after any insertion, and it lives until the end of the
    // test.
    standing = std::make_unique<notafile::InPlace>(path, kind);
    QVERIFY(standing->made());
    const QString before = editor(page)->toHtml();
    // The expected single message is the NotRegular reason text for exactly this path.
    const QString said = CoreReasonText::Open(RegularFile::Found::NotRegular, path);

    QStringList messages;
    if (place == QLatin1String("inserted")) {
        messages = submit(page);
        // Nothing reaches the server.
        QCOMPARE(m_server->requests(kPath).size(), 0);
    } else {
        User user;
        // The file dialog is answered with the path, as a user types it.
        ModalScript script([&user, &path](QWidget* dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                files->setDirectory(QFileInfo(path).absolutePath());
                files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(path).fileName());
                QMetaObject::invokeMethod(files, "accept");
                return;
            }
            // The file dialog's own warning, should it give one.
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                // A warning from the file dialog is recorded as an extra message, which would
                // break the single-message comparison below.
                user.messages << box->text();
                box->close();
                return;
            }
            user.handler()(dialog);
        });
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
        const QByteArray button = place == QLatin1String("server") ? "web_feedback_btn" : "insertImageBtn";
        page.findChild<QPushButton*>(QString::fromLatin1(button))->click();
        // At most 10 seconds are allowed for the page to answer with its message.
        QTest::qWaitFor([&] { return !user.messages.isEmpty(); }, 10000);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        messages = user.messages;
        if (place == QLatin1String("server")) {
            // With the server file unusable, the forum page still opens once, at the fake server's
            // address, as when the file is absent.
            QCOMPARE(recorder.urls.size(), 1);
            QCOMPARE(recorder.urls.at(0).toString(),
                     QStringLiteral("https://127.0.0.1:%1/index.html#/sy?ck=yhfk").arg(m_server->port()));
        }
    }
    QCOMPARE(messages, QStringList{said});
    QCOMPARE(editor(page)->toHtml(), before);
    // The thing at the path must still be of the same kind afterwards, not replaced or removed.
    QCOMPARE(notafile::What(path), kind);
}

QTEST_MAIN(TestFeedbackPage)
#include "tst_feedbackpage.moc"
