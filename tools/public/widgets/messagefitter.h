#pragma once

class QLabel;
class QString;
class QWidget;

// Puts a message box's text in place and makes it fit. Shared by the two
// message boxes, whose forms differ only in details.
class MessageFitter {
public:
    // Gives the title its font and shows `text` in the message label. Runs
    // before the box's style sheet, which may still change both fonts.
    static void PutText(QLabel* title, QLabel* message, const QString& text);

    // Once the style sheet is set: a line wider than the box is wrapped at
    // the box's width, and a text taller than the room the form leaves makes
    // the box grow (up to its maximum size), so no message is ever cut off.
    // `frame` is the child that holds the form's layout at a fixed geometry.
    static void Fit(QWidget* dialog, QWidget* frame, QLabel* message);
};
