#pragma once

#include <string>

namespace wl {

// The header of a word list in the template form the settings tool offers
// ("名称=…", "作者=…", "编辑=…" on the first lines, blank and comment lines
// between them allowed). The lines after it are read as any list brought as
// a file, so a plain word there gets its pinyin like everywhere else.
class TemplateHeader {
public:
    // False when the source cannot be read or does not start with "名称=".
    static bool Read(const std::string& source, TemplateHeader& header);

    // UTF-8; an author or editable line that is missing keeps its default.
    const std::string& name() const { return m_name; }
    const std::string& author() const { return m_author; }
    int editable() const { return m_editable; }
    // The number of the first line after the header.
    int bodyLine() const { return m_bodyLine; }

private:
    std::string m_name;
    std::string m_author;
    int m_editable = 1;
    int m_bodyLine = 1;
};

}  // namespace wl
