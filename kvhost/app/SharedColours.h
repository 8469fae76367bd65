#pragma once
// The host's shared settings block "/GlobalMemoryVariantOf<process id>" (352 bytes): the host
// creates it at start and fills the colours the plug-in's grids paint with; removed at exit.

#include <QString>

class SharedColours {
public:
    SharedColours();
    ~SharedColours();
    SharedColours(const SharedColours&) = delete;
    SharedColours& operator=(const SharedColours&) = delete;

    bool Ok() const { return m_block != nullptr; }
    QString Error() const { return m_error; }

private:
    QString m_name;
    void* m_block = nullptr;
    QString m_error;
};
