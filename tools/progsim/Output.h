// What a job leaves behind: the output folder and the summary for the operator.
#pragma once
#include <cstdio>
#include <string>

#include "Json.h"
#include "Runner.h"

namespace progsim {

// The report of a run: steps with results and times, the sockets with their bad blocks and
// failures, the errors raised in order, and the faults of the run itself.
Json report_json(const JobOutcome& outcome);

// The event log, one line per EventLogWrite: the text as written, with a line feed after
// it unless the text already ends with one.
std::string event_log_text(const std::vector<std::string>& lines);

// Writes report.json, eventlog.txt, debug.txt, dut1.bin ... dut4.bin of the present sockets
// (the whole device, page after page, main area then spare area) and, when the job read,
// read.bin (the host's whole image buffer). Creates the folder. Returns an empty string, or
// what could not be written.
std::string write_outputs(JobRunner& runner, const std::string& dir);

// The per-socket summary (DUT, pass or fail, bad blocks, failures) and the errors raised.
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
