#pragma once
// A main window's status bar as lines of named fields, each a label that a refresh sets
// only when its text changed, so that a timer may refresh it often without repainting.
#include <QString>

#include <initializer_list>
#include <vector>

class QLabel;
class QMainWindow;

class TStatusFields {
public:
    /// Fields named Names (object names, left to right) in Window's status bar; nullptr
    /// begins a new line. A line whose fields are all empty takes no room.
    TStatusFields(QMainWindow& Window, std::initializer_list<const char*> Names);
    /// Sets field Index (counted without the line breaks) to Text; an empty text hides it.
    void Set(size_t Index, const QString& Text);
    QLabel* Field(size_t Index) const { return Fields.at(Index); }

private:
    std::vector<QLabel*> Fields;
};
