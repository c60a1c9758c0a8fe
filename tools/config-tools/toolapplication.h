#pragma once

class QApplication;

// What the settings tool sets on its application object, shared by the
// program and the benchmark that drives the window like the program does.
class ToolApplication {
public:
    // Before the QApplication is made.
    static void PrepareAttributes();
    // The shared style sheet and the pictures it names.
    static void ApplyLook(QApplication& app);
    // Qt's own texts (button labels of its dialogs) in Chinese, from the
    // catalogue compiled in as ":/qt_zh_CN.qm"; English without it.
    static void InstallQtTranslation(QApplication& app);
};
