#pragma once

class QLabel;
class QWidget;

// Makes a message box's text fit: a line wider than the box is wrapped at
// the box's width, and a text taller than the room the form leaves makes
// the box grow (up to its maximum size), so no message is ever cut off.
// `frame` is the child that holds the form's layout at a fixed geometry.
class MessageFitter {
public:
    static void Fit(QWidget* dialog, QWidget* frame, QLabel* message);
};
