#include "check_report/filing.h"

#include "check_report/check_report.h"
#include "files/output.h"

namespace check_report {

card::Refusal folderTakesFiles(const std::string& folder) {
    // Opened and dropped unwritten: its temporary file is made and removed again.
    const card::OrRefused<files::Output> probe =
        files::Output::open(folder + "/.korvix-card-check-probe");
    return probe ? card::Refusal() : probe.refusal();
}

card::OrRefused<std::string> fileInFolder(const std::string& folder,
                                          const check::CheckRecord& record) {
    const std::string name =
        check::freeName(check::fileName(record), [&folder](const std::string& candidate) {
            return files::taken(folder + "/" + candidate + ".pdf") ||
                   files::taken(folder + "/" + candidate + ".json");
        });
    const std::string base = folder + "/" + name;
    const card::OrRefused<std::string> pdf = reportFormatFor(".pdf")->write(record);
    if (!pdf) {
        return card::Refusal::because("cannot write " + base + ".pdf: " + pdf.refusal().reason());
    }
    // Both written out before either is put in place: a disk too full for the report leaves
    // no JSON of a run without its report either.
    card::OrRefused<files::Output> jsonFile =
        files::Output::open(base + ".json", files::Output::Earlier::Kept);
    if (!jsonFile) {
        return jsonFile.refusal();
    }
    card::OrRefused<files::Output> pdfFile =
        files::Output::open(base + ".pdf", files::Output::Earlier::Kept);
    if (!pdfFile) {
        return pdfFile.refusal();
    }
    if (card::Refusal refused = jsonFile->write(json(record))) {
        return refused;
    }
    if (card::Refusal refused = pdfFile->write(*pdf)) {
        return refused;
    }
    if (card::Refusal refused = jsonFile->commit()) {
        return refused;
    }
    if (card::Refusal refused = pdfFile->commit()) {
        return refused;
    }
    return name;
}

} // namespace check_report
