// KestoPrintTool: prints a saved order (or every order of a saved event) through one sheet layout, on a
// printer of "Config.ini" or into a raw byte file; for support staff reprinting by hand and for tests.
#include "CBasePort.h"
#include "CPrintData.h"
#include "CPrintOrderSheet.h"
#include "CPrintPayment.h"
#include "CPrintPaymentDelivery.h"
#include "CPrintSales.h"
#include "CPrintSalesData.h"
#include "CPrintTestPage.h"
#include "CPrinterCommunicate.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "CjsonCtrl.h"
#include "FileUtil.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Runs one print job from the command line: main parses the options and starts the log, and Run
// reads the order file, loads the settings from a private copy of the Config, opens the printer
// and hands each order, the sales summary or the test page to its layout. The settings are shared
// through g_PrinterSetting, which must be pointed at the copy before it is read. With --out,
// CFilePrinter replaces every port by a CFilePort, so the layouts and the command layer run
// unchanged and just the last step goes to a file. The first failing step decides the exit code,
// and the job is ended once after all orders.
CSimpleLog g_Log;
CPrinterSetting g_PrinterSetting;

namespace {

// The defaults named here are set in Options, Run and main, so a change there has to be repeated
// in this text.
const char* const kUsage =
    "Usage: KestoPrintTool.exe ORDER.json [options]\n"
    "       KestoPrintTool.exe --layout testpage [--setup-only] [options]\n"
    "  ORDER.json      one order object, or an event's array of orders (code page 949 or UTF-8);\n"
    "                  for the sales layout the sales summary object\n"
    "  --config PATH   Config.ini with [PRINTER] and [STORE] (default: the one of the program folder);\n"
    "                  Store_Orgin.dat is taken from the same folder. The file is never written.\n"
    "  --layout NAME   ordersheet (default), receipt, delivery, sales or testpage (no ORDER.json)\n"
    "  --setup-only    testpage: open the printer and set the page up without printing, as the\n"
    "                  start-up printer check does\n"
    "  --printer N     printer record 1 or 2 of the Config (default 1)\n"
    "  --out FILE      write the printer's bytes into FILE instead of printing\n"
    "  --index N       only order N of an array (from 0)\n"
    "  --reprint       reprint mode (banner, one copy)\n"
    "  --cancel        cancel mode (cancel marks, one copy)\n"
    "  --log FOLDER    daily log folder (default: Log\\WiltanLog of the program folder)\n"
    "Exit code: 0 printed; otherwise the failing step's result code (see the log).\n";

// Exit codes of the tool's own steps; the print steps return the printing layer's codes.
enum { EXIT_USAGE = 64, EXIT_INPUT = 65 };

// An empty config, out or log means the default place or the real printer. The printer counts from
// 1, index from 0 with -1 for all orders, and mode collects PRINT_MODE bits, so --reprint and
// --cancel can be combined.
struct Options {
    std::string order;
    std::string config;
    std::string layout = "ordersheet";
    int printer = 1;
    std::string out;
    int index = -1;
    int mode = 0;
    std::string log;
    bool setupOnly = false;
};

// Layouts the tool can print; each entry makes a new layout object for one order.
struct LayoutEntry {
    const char* name;
    // Returns a new object that the caller owns; PrintOrder puts it into a unique_ptr. Null marks
    // a layout that Run must handle before it reaches PrintOrder, which calls this without a
    // check.
    CPrintBase* (*create)(const char* configPath);
};
// The lambdas capture nothing, which is what lets them convert to plain function pointers.
// Delivery is the one that uses the Config path.
const LayoutEntry kLayouts[] = {
    {"ordersheet", [](const char*) -> CPrintBase* { return new CPrintOrderSheet(); }},
    {"receipt", [](const char*) -> CPrintBase* { return new CPrintPayment(); }},
    {"delivery", [](const char* config) -> CPrintBase* { return new CPrintPaymentDelivery(config); }},
    // Not order layouts: the whole file is one sales summary (PrintSales); the test page needs no file.
    {"sales", nullptr},
    {"testpage", nullptr},
};

// Ignores case as FindLayout does, so "TestPage" is treated alike in ParseArgs and in Run.
bool IsTestPage(const std::string& layout) { return _stricmp(layout.c_str(), "testpage") == 0; }

// A port that appends the job's bytes to a file, with the same buffering as a printer port.
class CFilePort : public CBasePort {
public:
    // Just stores the path; the file is created by OpenPort.
    explicit CFilePort(const char* path) : m_path(path) {}
    ~CFilePort() override { ClosePort(); }
    int OpenPort() override
    {
        // Append mode keeps what an earlier job or an earlier opening wrote, so a fresh result
        // needs a new file name. Binary mode keeps line feeds among the printer commands from
        // being widened to CR LF.
        m_file = fopen(m_path.c_str(), "ab");
        return m_file ? PRINT_RESULT_SUCCESS : PRINT_RESULT_PORT_FAIL;
    }
    int InitializePort() override { return PRINT_RESULT_SUCCESS; }
    int SendData(const char* data, int size, int flush) override
    {
        return SendWithContract(data, size, flush, "CFilePort::SendData", "File Not Open");
    }
    void ClosePort() override
    {
        // Makes a second close harmless, since the destructor also calls this after an explicit
        // ClosePort.
        if (!m_file) return;
        // Bytes still in the buffer must be written before ClearBuffer drops them and the file is
        // closed.
        if (m_used > 0) SendCurrentMemoryPrintData();
        ClearBuffer();
        fclose(m_file);
        m_file = nullptr;
    }
    int SendCurrentMemoryPrintData() override
    {
        if (!m_file) return PRINT_RESULT_PORT_FAIL;
        // A short write counts as a failure, for instance on a full disk. m_used stays as it is
        // here, which is why ClosePort follows with ClearBuffer: two calls without it would write
        // the same bytes twice.
        if (m_used > 0 && fwrite(m_buffer, 1, (size_t)m_used, m_file) != (size_t)m_used) return PRINT_RESULT_WRITE_FAIL;
        // Flushing now brings a write error to this result instead of leaving it to fclose.
        return fflush(m_file) == 0 ? PRINT_RESULT_SUCCESS : PRINT_RESULT_WRITE_FAIL;
    }

protected:
    bool IsPortOpen() const override { return m_file != nullptr; }

private:
    std::string m_path;
    FILE* m_file = nullptr;
};

// The command layer with every port kind replaced by the output file.
class CFilePrinter : public CPrinterCommunicate {
public:
    explicit CFilePrinter(const std::string& path) : m_path(path) {}

protected:
    // The three factories drop their address arguments, so the printer record may name any kind of
    // connection and the bytes still end in the one file.
    CBasePort* NewSerialPort(const char*, int) override { return new CFilePort(m_path.c_str()); }
    CBasePort* NewSocketPort(const char*, int) override { return new CFilePort(m_path.c_str()); }
    CBasePort* NewUSBPort(const char*) override { return new CFilePort(m_path.c_str()); }

private:
    std::string m_path;
};

// Appends to out without clearing it, so callers pass an empty string. An empty file counts as
// read.
bool ReadWholeFile(const std::string& path, std::string& out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    fclose(f);
    return true;
}

// Orders saved from a log are code page 949; orders written by hand are often UTF-8. Korean text in
// code page 949 is never valid UTF-8, so valid UTF-8 with non-ASCII bytes is converted.
std::string ToCodePage949(std::string text)
{
    // The mark has to go even when plain ASCII follows, because SplitOrders looks at the first
    // character to recognise an array.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    // ASCII bytes are the same in both encodings, so there is nothing to convert.
    if (ascii) return text;
    // The flag makes the call return 0 on any invalid sequence instead of replacing it. That is
    // the test for UTF-8: text that fails it is returned unchanged as code page 949.
    int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), (int)text.size(), nullptr, 0);
    if (wide <= 0) return text;
    std::wstring w((size_t)wide, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &w[0], wide);
    // Called once for the length and again to fill the string. The length is passed explicitly, so
    // no terminating null is counted. A character that code page 949 lacks is replaced without an
    // error.
    int narrow = WideCharToMultiByte(949, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    if (narrow <= 0) return text;
    std::string out((size_t)narrow, '\0');
    WideCharToMultiByte(949, 0, w.data(), wide, &out[0], narrow, nullptr, nullptr);
    return out;
}

// Folder part of a path ("." for a bare file name).
std::string FolderOf(const std::string& path)
{
    // Accepts both kinds of slash and leaves the last one out, so callers add their own:
    // "C:\shop\Config.ini" gives "C:\shop".
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// A private copy of the Config and the origin file: reading the settings store updates [ORDER], and
// the shop's own file must stay as it is.
class WorkFolder {
public:
    WorkFolder()
    {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        char name[MAX_PATH];
        // GetTempPathA ends its result with a backslash, so none is added. Process id and tick
        // count keep parallel runs apart, and if the name exists all the same, CreateDirectoryA
        // fails and ok() reports it.
        snprintf(name, sizeof name, "%sKestoPrintTool-%lu-%lu", base, GetCurrentProcessId(), GetTickCount());
        m_path = name;
        m_ok = CreateDirectoryA(name, nullptr) != 0;
    }
    ~WorkFolder()
    {
        // RemoveDirectoryA removes just an empty folder, so each copied file has to be in m_files
        // and deleted first.
        for (const std::string& f : m_files) DeleteFileA(f.c_str());
        RemoveDirectoryA(m_path.c_str());
    }
    // Two objects with the same path would both delete the folder, the first one while the other
    // still uses it.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool ok() const { return m_ok; }
    const std::string& path() const { return m_path; }
    bool Copy(const std::string& from, const char* name, bool required)
    {
        std::string to = m_path + "\\" + name;
        // A file that can't be copied is an error if it is required; an optional one gives true,
        // and nothing is recorded for deletion.
        if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) return !required;
        // CopyFileA carries the attributes over. A read-only Config would otherwise give a copy
        // that the settings store can't update and the destructor can't delete.
        SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
        m_files.push_back(to);
        return true;
    }

private:
    std::string m_path;
    bool m_ok = false;
    std::vector<std::string> m_files;
};

bool ParseArgs(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i on to the value, so the loop doesn't take it for an argument of its own. False
        // means the option was the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--config") { if (!value(o.config)) return false; }
        else if (a == "--layout") { if (!value(o.layout)) return false; }
        else if (a == "--out") { if (!value(o.out)) return false; }
        else if (a == "--log") { if (!value(o.log)) return false; }
        else if (a == "--printer") { if (!value(v)) return false; o.printer = atoi(v.c_str()); }
        else if (a == "--index") { if (!value(v)) return false; o.index = atoi(v.c_str()); }
        else if (a == "--reprint") o.mode |= PRINT_MODE_REPRINT;
        else if (a == "--cancel") o.mode |= PRINT_MODE_CANCEL;
        else if (a == "--setup-only") o.setupOnly = true;
        else if (a.size() > 2 && a.compare(0, 2, "--") == 0) return false;
        else if (o.order.empty()) o.order = a;
        else return false;
    }
    // One comparison covers both mistakes: a test page given an order file, and any other layout
    // without one.
    if (IsTestPage(o.layout) != o.order.empty()) return false;
    // atoi gives 0 for text that is no number, so "--printer abc" is refused here along with
    // numbers that are out of range.
    return o.printer >= 1 && o.printer <= MAX_PRINTER_COUNT;
}

// The result points into the static table, so nobody frees it; null means an unknown name.
const LayoutEntry* FindLayout(const std::string& name)
{
    for (const LayoutEntry& e : kLayouts)
        if (_stricmp(e.name, name.c_str()) == 0) return &e;
    return nullptr;
}

// The orders of the file: the elements of an array, or the one object.
bool SplitOrders(const std::string& text, CStringArray& orders)
{
    CjsonCtrl json;
    // Parsing comes first for a single object too, so text that isn't JSON is refused before it is
    // added as an order.
    if (!json.SetRecvDataLocal(text.c_str(), 0, 1)) return false;
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '[') {
        // GetRecvArray takes its elements from the root list asked for here, so the two calls must
        // stay in this order.
        json.JsonValue("", "", JSON_TYPE_ROOTLIST, JSON_VAL_STRING);
        json.GetRecvArray(orders);
    } else {
        orders.Add(text.c_str());
    }
    return true;
}

int PrintOrder(const Options& o, const LayoutEntry& layout, CPrinterCommunicate& printer, const PRINT_INFO& info,
               const std::string& dataFolder, CString orderText, int number)
{
    // Declared before the sheet, which is given its address, and so destroyed after it.
    CPrintData data;
    // The folder is the private work folder and is set before the order data is read.
    data.SetDataFolder(dataFolder.c_str());
    int r = data.SetJsonData(&orderText);
    if (r != 0) {
        fprintf(stderr, "order %d: order data not set (result %d)\n", number, r);
        return r;
    }
    std::string config = dataFolder + "\\Config.ini";
    std::unique_ptr<CPrintBase> sheet(layout.create(config.c_str()));
    // The order data must be complete by now. A result other than 0 ends this order alone; Run
    // still tries the next ones.
    r = sheet->SetPrintData(&printer, &data, &g_PrinterSetting, o.mode, info.LineFeed);
    if (r != 0) {
        fprintf(stderr, "order %d: layout not ready (result %d)\n", number, r);
        return r;
    }
    r = sheet->StartPrintData();
    if (r != 0) fprintf(stderr, "order %d: printing failed (result %d)\n", number, r);
    else printf("order %d (%s): printed\n", number, (LPCSTR)data.GetNo());
    return r;
}

// The sales sheet as the print worker prints it: the whole text to the sales data, then the sheet.
int PrintSales(CPrinterCommunicate& printer, const PRINT_INFO& info, CString salesText)
{
    CPrintSalesData data;
    int r = data.SetJsonData(&salesText);
    if (r != 0) {
        fprintf(stderr, "sales data not set (result %d)\n", r);
        return r;
    }
    CPrintSales sheet;
    // This sheet takes the line length itself, where the order layouts take the whole settings
    // object.
    r = sheet.SetPrintData(&printer, &data, g_PrinterSetting.GetLineLengthType(), info.LineFeed);
    if (r != 0) {
        fprintf(stderr, "sales sheet not ready (result %d)\n", r);
        return r;
    }
    r = sheet.StartPrintData();
    if (r != 0) fprintf(stderr, "printing failed (result %d)\n", r);
    else printf("sales summary: printed\n");
    return r;
}

// The orders of the file (for the sales layout its whole text); 0 or the tool's exit code.
int ReadOrders(const Options& o, bool sales, CStringArray& orders)
{
    std::string raw;
    if (!ReadWholeFile(o.order, raw)) {
        fprintf(stderr, "cannot read %s\n", o.order.c_str());
        return EXIT_INPUT;
    }
    // The sales text isn't parsed here; PrintSales finds out through SetJsonData whether it can be
    // used. It makes one entry, so an index above 0 is refused below.
    if (sales) {
        orders.Add(ToCodePage949(raw).c_str());
    } else if (!SplitOrders(ToCodePage949(raw), orders)) {
        fprintf(stderr, "%s is not JSON\n", o.order.c_str());
        return EXIT_INPUT;
    }
    // With three orders 0 to 2 pass and 3 is refused. The default of -1 passes too and later means
    // all orders.
    if (o.index >= (int)orders.GetSize()) {
        fprintf(stderr, "no order %d: the file holds %d\n", o.index, (int)orders.GetSize());
        return EXIT_INPUT;
    }
    return 0;
}

// The test page as the settings window prints it, or only set up as its start-up check does: then
// nothing is sent and the printer is closed without ending a job.
int PrintTestPage(CPrinterCommunicate& printer, const PRINT_INFO& info, bool setupOnly)
{
    CPrintTestPage page;
    int r = page.SetPrintData(&printer, g_PrinterSetting.GetLineLengthType(), info.LineFeed);
    if (r != 0) {
        fprintf(stderr, "test page not ready (result %d)\n", r);
        return r;
    }
    // Leaves after the binding, which checks the printer and the line length without sending
    // anything.
    if (setupOnly) {
        printf("test page: set up\n");
        return 0;
    }
    r = page.StartPrintData();
    if (r != 0) fprintf(stderr, "printing failed (result %d)\n", r);
    else printf("test page: printed\n");
    return r;
}

int Run(const Options& o)
{
    const LayoutEntry* layout = FindLayout(o.layout);
    if (!layout) {
        fprintf(stderr, "unknown layout: %s\n", o.layout.c_str());
        return EXIT_USAGE;
    }
    const bool testPage = IsTestPage(o.layout);
    // A null create on any layout but the test page means sales, so a further special layout needs
    // its own test here.
    const bool sales = layout->create == nullptr && !testPage;
    CStringArray orders;
    if (!testPage) {
        // The file is read before the printer is opened, so a bad file or index ends the run
        // without touching the printer.
        int r = ReadOrders(o, sales, orders);
        if (r != 0) return r;
    }

    std::string config = o.config.empty() ? std::string((LPCSTR)GetModuleFolder()) + "\\Config.ini" : o.config;
    // Lives until Run returns and is declared before the printer, so the copies are removed after
    // the printer is destroyed.
    WorkFolder work;
    if (!work.ok() || !work.Copy(config, "Config.ini", true)) {
        fprintf(stderr, "cannot read %s\n", config.c_str());
        return EXIT_INPUT;
    }
    // The result isn't needed, as a missing optional file counts as success. The file comes from
    // the folder of the chosen Config, also when --config names another one.
    work.Copy(FolderOf(config) + "\\Store_Orgin.dat", "Store_Orgin.dat", false);
    // Must come before ReadFilePrintInfo: the store updates the file it reads, and that has to be
    // the copy.
    g_PrinterSetting.SetConfigFilePath((work.path() + "\\Config.ini").c_str());
    g_PrinterSetting.ReadFilePrintInfo(1);

    PRINT_INFO info = {};
    // The option counts printers from 1, the store from 0: "--printer 2" reads index 1.
    g_PrinterSetting.GetPrintInfoForIndex(o.printer - 1, &info);
    std::unique_ptr<CPrinterCommunicate> printer(o.out.empty() ? new CPrinterCommunicate()
                                                               : new CFilePrinter(o.out));
    int r = printer->PrinterOpen(&info);
    if (r != 0) {
        fprintf(stderr, "printer %d (%s) does not open (result %d)\n", o.printer, info.Name, r);
        return r;
    }
    int result = 0;
    if (testPage) {
        result = PrintTestPage(*printer, info, o.setupOnly);
        // Returns before Printer_Send_End, which would send the end of a job that was never
        // started.
        if (o.setupOnly) return result;
    } else if (sales) {
        result = PrintSales(*printer, info, orders[0]);
    }
    // The sales text also sits in orders, so without the check on sales it would be printed again
    // as an order through a null create. For the test page the list is empty.
    for (INT_PTR i = 0; i < orders.GetSize() && !sales; ++i) {
        if (o.index >= 0 && i != o.index) continue;
        int one = PrintOrder(o, *layout, *printer, info, work.path(), orders[i], (int)i);
        // Keeps the first failure while later orders are still tried: results of 0, 3 and 1 end as
        // 3.
        if (one != 0 && result == 0) result = one;
    }
    int end = printer->Printer_Send_End();
    if (end != 0) {
        fprintf(stderr, "printer %d: end of job failed (result %d)\n", o.printer, end);
        // An earlier print failure matters more to the caller than a failed end of job, so it
        // isn't overwritten.
        if (result == 0) result = end;
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseArgs(argc, argv, o)) {
        fputs(kUsage, stderr);
        return EXIT_USAGE;
    }
    std::string logFolder = o.log;
    if (logFolder.empty()) {
        std::string log = std::string((LPCSTR)GetModuleFolder()) + "\\Log";
        // CreateDirectoryA makes one level at a time, so Log has to exist before WiltanLog. If a
        // folder is already there the call just fails, and the result isn't looked at.
        CreateDirectoryA(log.c_str(), nullptr);
        logFolder = log + "\\WiltanLog";
    }
    CreateDirectoryA(logFolder.c_str(), nullptr);
    g_Log.Init("KESTOPRINTTOOL_20", logFolder.c_str());
    // Catching here also makes sure the stack is unwound, so the WorkFolder in Run removes its
    // copies after an exception.
    try {
        return Run(o);
    } catch (...) {
        LOG_ERROR("[%s] Unknown Exception Occured !!!", "KestoPrintTool::main");
        fputs("unexpected failure, see the log\n", stderr);
        return EXIT_INPUT;
    }
}
