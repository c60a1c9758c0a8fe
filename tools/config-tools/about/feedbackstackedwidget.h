#pragma once

#include "networkhandler.h"

#include <QFutureWatcher>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

class QButtonGroup;
class Ui_FeedbackStackedWidget;

// The feedback page: a feedback type, a text of at most 500 characters and
// images (at most 2 MiB in all), sent to the product server in one
// multipart request; the outcome is told in a message box, and a failed
// send keeps what the user wrote. A second button opens the web feedback
// page in the desktop browser. The request runs on the global thread pool:
// meanwhile the page shows that it is sending and takes no second feedback,
// and the rest of the window goes on working.
class FeedbackStackedWidget : public QWidget {
    Q_OBJECT

public:
    static const int kMaxTextLength = 500;
    static const qint64 kMaxImageBytes = 2 * 1024 * 1024;

    explicit FeedbackStackedWidget(QWidget* parent = nullptr);
    ~FeedbackStackedWidget() override;

    // Back to "Bug修复" and an empty text box.
    void ResetConfigInfo();

    // The web feedback address: `serverText` (the domain file's text) as
    // host, or the host and port of `domain` when it is blank, between the
    // scheme of `domain` and the forum's path.
    static QString WebFeedbackUrl(QString serverText, const QUrl& domain);
    // The message a result of the upload shows.
    static QString ResultMessage(int result);
    // The upload itself, on any thread.
    static int Send(QString clientid, QString loginid, QString title, QString content, QString type,
                    QList<FeedbackAttachment> attachments);
    bool IsSubmitting() const;

public slots:
    void SubmitFeedbackInfoSlot();
    void ChangeFeedBackType(int index, bool state);
    void UpdateInputCountSlot();
    void InsertImageToTheDocument();
    void SlotOpenWebFeedback();
    bool IsImageContentMatchType(QString imagePath);
    int UploadFeedbackInfo(QString clientid, QString loginid, QString title, QString content, QString type,
                           QList<QString> imageList);

private:
    void InitWidget();
    void ConnectSignalToSlot();
    void OnSubmitFinished();
    void ShowSubmitting(bool submitting);
    QList<FeedbackAttachment> Attachments(const QList<QString>& imageList) const;
    // An entry of the editor's image list as it goes up: a file, or a pasted
    // bitmap as PNG bytes.
    FeedbackAttachment Attachment(const QString& entry) const;
    // The refusal to show before anything is sent; empty when there is none.
    QString CheckBeforeSending(const QString& text, const QList<QString>& images);

    Ui_FeedbackStackedWidget* m_ui = nullptr;
    QButtonGroup* m_typeGroup = nullptr;
    int m_feedbackType = 1;
    QFutureWatcher<int>* m_submitRun = nullptr;
};
