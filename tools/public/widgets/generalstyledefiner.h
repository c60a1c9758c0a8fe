#pragma once

#include <QString>

// The look every dialog of the settings tool shares.
//
// A dialog draws its blue border by naming itself in its own style sheet,
// so that its children do not inherit the border:
//     setStyleSheet(QString("#FuzzyDialog  {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));
class GeneralStyleDefiner {
public:
    // " border : 1px solid rgb(51, 153, 214); "
    static QString BorderStyle();

    // Registers the style sheet and images of this library (they live in a
    // static library, so a program must pull them in). The settings tool
    // calls it first thing in main(); calling it again does nothing.
    static void InitResources();

    // The application style sheet ":/feedback/basicstyle.qss" as text (up to
    // a first NUL byte), or an empty text when it cannot be read.
    static QString ApplicationStyleSheet();
};
