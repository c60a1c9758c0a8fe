/*
 * Declares a text importer whose readLine override parses one export line.
 */
#pragma once

#include "pinyintextimporter.h"

namespace wlconverter {

class PinyinBaiduTxt : public PinyinTextImporter {
public:
    PinyinBaiduTxt();
protected:
    void readLine(const std::string& line, const Emit& emit) override;
};

}  // namespace wlconverter
