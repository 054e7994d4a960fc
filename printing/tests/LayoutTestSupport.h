// Test doubles for the layouts: a printer over a recording port, and a throw-away data folder.
#pragma once

#include "CBasePort.h"
#include "CPrinterCommunicate.h"
#include <cstdio>
#include <string>
#include <vector>

// Keeps every byte the command layer hands it; sends after the first failAfter ones give failCode.
class RecordingPort : public CBasePort {
public:
    RecordingPort(std::string* sink, int failAfter, int failCode) : m_sink(sink), m_failAfter(failAfter), m_failCode(failCode) {}
    int OpenPort() override { m_isOpen = true; return 0; }
    int InitializePort() override { return 0; }
    int SendData(const char* data, int size, int flush) override
    {
        if (m_failAfter >= 0 && m_sends >= m_failAfter) return m_failCode;
        ++m_sends;
        if (!data || size <= 0) return PRINT_RESULT_EMPTY_DATA;
        m_sink->append(data, (size_t)size);
        return 0;
    }
    void ClosePort() override { m_isOpen = false; }
    int SendCurrentMemoryPrintData() override { return 0; }

protected:
    bool IsPortOpen() const override { return m_isOpen; }

private:
    std::string* m_sink;
    int m_failAfter;
    int m_failCode;
    int m_sends = 0;
    bool m_isOpen = false;
};

// A device behind the real send contract that loses its lose-th write (counted from 0) and takes
// the others: the sink holds what reached the paper.
class LosingDevicePort : public CBasePort {
public:
    LosingDevicePort(std::string* sink, int lose) : m_sink(sink), m_lose(lose) {}
    int OpenPort() override
    {
        StartJob();
        m_isOpen = true;
        return 0;
    }
    int InitializePort() override { return 0; }
    int SendData(const char* data, int size, int flush) override
    {
        return SendWithContract(data, size, flush, "LosingDevicePort::SendData", "Port INVALID_HANDLE!!!");
    }
    void ClosePort() override { m_isOpen = false; }
    int SendCurrentMemoryPrintData() override
    {
        if (m_writes++ == m_lose) return PRINT_RESULT_WRITE_FAIL;
        m_sink->append(m_buffer, (size_t)m_used);
        return 0;
    }

protected:
    bool IsPortOpen() const override { return m_isOpen; }

private:
    std::string* m_sink;
    int m_lose;
    int m_writes = 0;
    bool m_isOpen = false;
};

// The real command layer over a RecordingPort (or, with loseWrite set, a LosingDevicePort), opened as
// a LAN printer.
class RecordingPrinter : public CPrinterCommunicate {
public:
    explicit RecordingPrinter(int failAfter = -1, int failCode = PRINT_RESULT_PORT_FAIL)
        : m_failAfter(failAfter), m_failCode(failCode) {}
    int Open()
    {
        PRINT_INFO info = {};
        info.PortType = E_PRINTER_TYPE_SOCKET;
        return PrinterOpen(&info);
    }
    std::string bytes;
    int loseWrite = -1;

protected:
    CBasePort* NewSocketPort(const char*, int) override
    {
        if (loseWrite >= 0) return new LosingDevicePort(&bytes, loseWrite);
        return new RecordingPort(&bytes, m_failAfter, m_failCode);
    }

private:
    int m_failAfter;
    int m_failCode;
};

// A folder under the temporary folder, removed with what it holds.
class TempFolder {
public:
    TempFolder()
    {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        static int counter = 0;
        char name[MAX_PATH];
        snprintf(name, sizeof name, "%skesto-layouts-%lu-%d", base, GetCurrentProcessId(), ++counter);
        m_path = name;
        CreateDirectoryA(m_path.c_str(), nullptr);
    }
    ~TempFolder()
    {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((m_path + "\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string f = m_path + "\\" + fd.cFileName;
                SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(f.c_str());
            } while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(m_path.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const char* path() const { return m_path.c_str(); }
    std::string file(const char* name) const { return m_path + "\\" + name; }
    void write(const char* name, const std::string& content) const
    {
        FILE* f = fopen(file(name).c_str(), "wb");
        if (!f) return;
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }

private:
    std::string m_path;
};

// The printed lines of a byte stream, without the ESC @ / ESC ! / ESC a commands: "[mode] text",
// "" for an empty line, "CUT" for a cut.
inline std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> out;
    int mode = 0;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size()) {
            char c = bytes[i + 1];
            if (c == '@') { mode = 0; ++i; continue; }
            if (c == 'i') { out.push_back("CUT"); ++i; continue; }
            if ((c == '!' || c == 'a') && i + 2 < bytes.size()) {
                if (c == '!') mode = (unsigned char)bytes[i + 2];
                i += 2;
                continue;
            }
        }
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            char head[8];
            snprintf(head, sizeof head, "[%02x] ", mode);
            out.push_back(line.empty() ? "" : head + line);
            line.clear();
            ++i;
            continue;
        }
        line += bytes[i];
    }
    return out;
}

// Index of the first line that contains part, or -1.
inline int Find(const std::vector<std::string>& lines, const std::string& part, int from = 0)
{
    for (int i = from; i < (int)lines.size(); ++i)
        if (lines[i].find(part) != std::string::npos) return i;
    return -1;
}
