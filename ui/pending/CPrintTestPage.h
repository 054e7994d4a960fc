// Temporary stand-in until the test-page branch is merged.
#pragma once
#include "CPrinterCommunicate.h"
// Prints a one-line test page and cuts the paper. SetPrintData must return 0 first, because
// StartPrintData dereferences the printer pointer stored there.
class CPrintTestPage {
public:
    int SetPrintData(CPrinterCommunicate* p, int, int lf) { m_p = p; m_lf = lf; return p && p->IsSuccessOpenPrinter() ? 0 : 3; }
    int StartPrintData() { m_p->Printer_Send_Init(); m_p->Printer_Send_Msg("TEST PAGE", 0, 1, 0, 0, 0); return m_p->Printer_Send_CutPaper(m_lf); }
private:
    CPrinterCommunicate* m_p = nullptr;
    int m_lf = 4;
};
