// Report dispatch: one export log or table into one CSV report.
#ifndef KV_CSVREPORT_H
#define KV_CSVREPORT_H

// Opens "<szFileName>.bin" and "<dir>/<dir>_<szFileName>.csv", writes the
// common first lines and runs the report routine of that export name.
void CreateCSVFile(const char* szFileName, const char* szBaseName);

#endif
