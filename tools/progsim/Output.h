// What a job leaves behind: the output folder and the summary for the operator.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "Json.h"
#include "Runner.h"

namespace progsim {

// The report of a run: steps with results and times, the sockets with their bad blocks and
// failures, the errors raised in order, and the faults of the run itself.
Json report_json(const JobOutcome& outcome);

// The event log, one line per EventLogWrite: the text as written, with a line feed after
// it unless the text already ends with one.
std::string event_log_text(const std::vector<std::string>& lines);

// The output folder. Before the job runs: the folder is created and a file written and
// removed in it; "" or why the folder cannot be written.
std::string check_output_folder(const std::string& dir);

// After the job: removes the files of an earlier run (report.json first, so that no report
// is left that this run's outputs contradict), then writes eventlog.txt, debug.txt,
// dut1.bin ... dut4.bin of the present sockets (the whole device, page after page, main
// area then spare area) and, when the job read, read.bin (the host's whole image buffer).
// A file that cannot be written whole is removed; returns one text per such file.
std::vector<std::string> write_outputs(JobRunner& runner, const std::string& dir);

// The report is written last, in two moves, so that it always agrees with the exit status:
// stage_report writes it as report.json.part ("" or why not: the partial file is removed);
// it may be staged again; commit_report gives it its name ("" or why not).
std::string stage_report(const JobOutcome& outcome, const std::string& dir);
std::string commit_report(const std::string& dir);

// The per-socket summary (DUT, pass or fail, bad blocks, failures with the event-log lines
// that give their reason), the errors raised, the outputs not written, and the verdict.
std::string summary_text(const JobOutcome& outcome);

// A progress bar per step on a terminal.
class ProgressBar : public ProgressView {
public:
    explicit ProgressBar(std::FILE* out) : out_(out) {}
    void begin(const std::string& step) override;
    void advance(double fraction) override;
    void end(const StepRecord& record) override;

private:
    void draw(double fraction, const char* tail);
    std::FILE* out_;
    std::string step_;
};

}  // namespace progsim
