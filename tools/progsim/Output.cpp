/*
 * Turns a finished job into files, a JSON report and a readable summary, and draws the progress
 * bar. The report goes out in two steps: stage_report writes it under a temporary name and
 * commit_report renames it into place. write_outputs must run before both, because it deletes the
 * reports it finds, staged ones included. File writers return an empty string or list for success
 * and messages otherwise.
 */
#include "Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "Programmer.h"

namespace progsim {

namespace {

// Number 4 has no name here and, like other unlisted numbers, falls to the general word;
// summary_text prints the number beside it, so nothing is lost.
const char* op_name(unsigned op) {
    switch (op) {
        case 0: return "ID check";
        case 1: return "blank check";
        case 2: return "erase";
        case 3: return "program";
        case 5: return "verify";
        case 6: return "read";
        case 7: return "bad-block info";
    }
    return "operation";
}

// digits is a minimum padded with zeros, not a limit: 0x12 with 4 digits gives 0x0012. The buffer
// holds the prefix and all eight digits of a 32-bit value.
std::string hex(std::uint32_t v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%0*X", digits, static_cast<unsigned>(v));
    return b;
}

// Writes one file through `fill`; a file that cannot be written whole is removed. "" or
// why it could not be written.
std::string write_failure(const std::string& path, const std::function<void(std::ostream&)>& fill) {
    // Cleared so that a stream failure that sets no errno is not explained by an older error; the
    // text is then "write failed".
    errno = 0;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) {
        fill(f);
        f.close();  // the last bytes reach the disk here, or fail
    }
    if (f) return "";
    // Saved before the removal, which may change errno itself.
    const int e = errno;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return e ? std::strerror(e) : "write failed";
}

// The same, "" or "cannot write PATH: reason".
std::string write_file(const std::string& path, const std::function<void(std::ostream&)>& fill) {
    const std::string why = write_failure(path, fill);
    return why.empty() ? why : "cannot write " + path + ": " + why;
}

std::string write_file(const std::string& path, const std::string& text) {
    // Capturing by reference is enough because the lambda is called before write_file returns.
    return write_file(path, [&text](std::ostream& f) { f << text; });
}

const char* const kReportName = "report.json";
const char* const kReportPart = "report.json.part";

}  // namespace

// Arrays are written even when empty, so a reader can rely on those keys being there. Optional
// members such as "windows", "host_op" or "why" appear only when they carry something, and
// "accepted" appears only as false. Because set() takes its value by copy, each list must be
// complete before it is attached to its parent; items pushed afterwards would not show.
Json report_json(const JobOutcome& o) {
    Json root = Json::object();
    Json steps = Json::array();
    for (const StepRecord& s : o.steps) {
        Json j = Json::object();
        j.set("step", Json::string(s.step));
        j.set("result", Json::integer(s.result));
        j.set("seconds", Json::number(s.seconds));
        if (s.ended_by_error) j.set("ended_by_error", Json::boolean(true));
        if (s.windows) j.set("windows", Json::integer(s.windows));
        if (s.opcode) j.set("host_op", Json::integer(s.opcode));
        j.set("bus_accesses", Json::integer(static_cast<std::int64_t>(s.bus_accesses)));
        j.set("host_calls", Json::integer(static_cast<std::int64_t>(s.host_calls)));
        steps.push(j);
    }
    root.set("steps", steps);

    Json sockets = Json::array();
    for (const SocketRecord& s : o.sockets) {
        Json j = Json::object();
        j.set("dut", Json::integer(s.dut));
        j.set("present", Json::boolean(s.present));
        j.set("result", Json::string(!s.present ? "empty" : s.passed ? "pass" : "fail"));
        Json bad = Json::array();
        for (std::uint32_t b : s.factory_bad_blocks) bad.push(Json::integer(b));
        if (!s.why.empty()) j.set("why", Json::string(s.why));
        j.set("factory_bad_blocks", bad);
        Json failures = Json::array();
        for (const FailureRecord& f : s.failures) {
            Json fj = Json::object();
            fj.set("op", Json::integer(f.op));
            fj.set("address", Json::integer(f.address));
            fj.set("block", Json::integer(f.block()));
            fj.set("page", Json::integer(f.page()));
            fj.set("data", Json::integer(f.data));
            if (!f.accepted) fj.set("accepted", Json::boolean(false));
            Json log = Json::array();
            for (const std::string& l : f.log) log.push(Json::string(l));
            fj.set("log", log);
            failures.push(fj);
        }
        j.set("failures", failures);
        sockets.push(j);
    }
    root.set("sockets", sockets);

    Json errors = Json::array();
    for (const sim::RaisedError& e : o.errors) {
        Json j = Json::object();
        j.set("code", Json::integer(e.code));
        j.set("line", Json::integer(e.line));
        j.set("file", Json::string(e.file));
        // Null marks an error raised without a text, as distinct from one whose text is empty.
        j.set("text", e.has_text ? Json::string(e.text) : Json());
        errors.push(j);
    }
    root.set("errors", errors);

    Json problems = Json::array();
    for (const std::string& p : o.problems) problems.push(Json::string(p));
    root.set("problems", problems);
    Json unread = Json::array();
    for (const std::string& u : o.unread_settings) unread.push(Json::string(u));
    root.set("unread_settings", unread);
    Json incomplete = Json::array();
    for (const std::string& p : o.outputs_incomplete) incomplete.push(Json::string(p));
    root.set("outputs_incomplete", incomplete);
    root.set("exit_status", Json::integer(o.exit_status()));
    return root;
}

// Ends each entry with exactly one added newline unless it already has one: "a" and "a\n" both
// give "a\n", and an empty entry gives a blank line. The empty test comes first because back()
// needs a character.
std::string event_log_text(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        out += l;
        if (l.empty() || l.back() != '\n') out += '\n';
    }
    return out;
}

// Creates the folder if needed and proves it writable by really writing a small file, so problems
// can show up before a job has run. Success leaves the folder in place and tries to remove the
// probe; a failed write cleans up through write_failure.
std::string check_output_folder(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return "cannot create the folder " + quoted_value(dir) + ": " + ec.message();
    if (!std::filesystem::is_directory(dir, ec)) return quoted_value(dir) + " is not a folder";
    const std::string probe = dir + "/.progsim-write-check";
    const std::string why = write_failure(probe, [](std::ostream& f) { f << "progsim\n"; });
    if (!why.empty()) return "cannot write in the folder " + quoted_value(dir) + ": " + why;
    std::filesystem::remove(probe, ec);
    return "";
}

// Gathers failures instead of stopping at the first, so one unwritable file does not cost the
// others. Only a folder that cannot be created ends it early.
std::vector<std::string> write_outputs(JobRunner& runner, const std::string& dir) {
    std::vector<std::string> failed;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        failed.push_back("cannot create the folder " + dir + ": " + ec.message());
        return failed;
    }
    sim::Programmer& prog = runner.programmer();
    // Files of an earlier run that this run does not write would mislead.
    for (const char* name : {kReportName, kReportPart, "read.bin"})
        std::filesystem::remove(dir + "/" + name, ec);
    // All four names are cleared, since a socket filled in the earlier run may be empty now and
    // would otherwise keep its old dump. Removing a file that does not exist is no error, and ec
    // is not examined here.
    for (unsigned d = 1; d <= 4; ++d) std::filesystem::remove(dir + "/dut" + std::to_string(d) + ".bin", ec);

    auto check = [&](const std::string& problem) {
        if (!problem.empty()) failed.push_back(problem);
    };
    check(write_file(dir + "/eventlog.txt", event_log_text(prog.host().event_log())));
    check(write_file(dir + "/debug.txt", prog.plat().text()));
    for (unsigned d = 0; d < 4; ++d) {
        // Sockets are indexed from 0 but files are named from 1: nand(0) goes to dut1.bin. A null
        // pointer means there is nothing to dump for that socket.
        const sim::SimNand* n = prog.nand(d);
        if (!n) continue;
        check(write_file(dir + "/dut" + std::to_string(d + 1) + ".bin",
                         [n](std::ostream& f) { n->dump(f); }));
    }
    // Without a completed read step the buffer is not written, so a read.bin in the folder is not
    // mistaken for data read from a device.
    if (runner.outcome().read_done) {
        const std::vector<std::uint8_t>& buf = prog.host().image_buffer();
        check(write_file(dir + "/read.bin", [&buf](std::ostream& f) {
            f.write(reinterpret_cast<const char*>(buf.data()),
                    static_cast<std::streamsize>(buf.size()));
        }));
    }
    return failed;
}

std::string stage_report(const JobOutcome& outcome, const std::string& dir) {
    const std::string text = report_json(outcome).dump(2) + "\n";
    // Uses write_failure and not write_file so that the message names report.json, the file the
    // user expects, and not the temporary one.
    const std::string why =
        write_failure(dir + "/" + kReportPart, [&text](std::ostream& f) { f << text; });
    return why.empty() ? why : "cannot write " + dir + "/" + kReportName + ": " + why;
}

std::string commit_report(const std::string& dir) {
    std::error_code ec;
    // Both names lie in the same folder, so the rename replaces the target in one go and a reader
    // does not meet a half-written report. It needs a successful stage_report first.
    std::filesystem::rename(dir + "/" + kReportPart, dir + "/" + kReportName, ec);
    if (!ec) return "";
    std::filesystem::remove(dir + "/" + kReportPart, ec);
    return "cannot write " + dir + "/" + kReportName + ": " + ec.message();
}

// Lists steps, then sockets with their failures, then errors and problems, and puts the overall
// verdict last. An empty socket gets a single line, as the remaining fields say nothing about it.
std::string summary_text(const JobOutcome& o) {
    std::string out;
    for (const StepRecord& s : o.steps) {
        char line[128];
        std::snprintf(line, sizeof line, "%-10s result %d%s  %.2f s\n", s.step.c_str(), s.result,
                      s.ended_by_error ? " (ended by an error)" : "", s.seconds);
        out += line;
    }
    for (const SocketRecord& s : o.sockets) {
        out += "DUT " + std::to_string(s.dut) + ": ";
        if (!s.present) {
            out += "empty\n";
            continue;
        }
        out += s.passed ? "pass" : "FAIL";
        out += "   bad blocks: ";
        // Tested before the list, because an empty list from a socket that was not scanned must
        // not read as "none".
        if (!s.scanned) {
            out += "not scanned";
        } else if (s.factory_bad_blocks.empty()) {
            out += "none";
        } else {
            for (std::size_t i = 0; i < s.factory_bad_blocks.size(); ++i)
                out += (i ? ", " : "") + std::to_string(s.factory_bad_blocks[i]);
        }
        out += "   failures: " + (s.failures.empty() ? std::string("none") : std::to_string(s.failures.size()));
        if (!s.why.empty()) out += "   (" + s.why + ")";
        out += "\n";
        for (const FailureRecord& f : s.failures) {
            out += "    " + std::string(op_name(f.op)) + " (op " + std::to_string(f.op) + ") at block " +
                   std::to_string(f.block()) + " page " + std::to_string(f.page()) + " (address " +
                   hex(f.address, 8) + ", data " + hex(f.data, 4) + ")";
            if (!f.accepted) out += ", refused by the host";
            out += "\n";
            for (const std::string& l : f.log) out += "        log: " + l + "\n";
        }
    }
    if (o.errors.empty()) {
        out += "errors raised: none\n";
    } else {
        out += "errors raised: " + std::to_string(o.errors.size()) + "\n";
        for (const sim::RaisedError& e : o.errors)
            out += "    " + std::to_string(e.code) + " at " + e.file + " line " + std::to_string(e.line) +
                   (e.has_text ? ": " + e.text : std::string()) + "\n";
    }
    for (const std::string& p : o.problems) out += "problem: " + p + "\n";
    for (const std::string& p : o.outputs_incomplete) out += "outputs incomplete: " + p + "\n";
    out += o.passed() ? "job passed\n" : "job FAILED\n";
    return out;
}

// ---- progress bar ------------------------------------------------------------------------

void ProgressBar::begin(const std::string& step) {
    // Kept because advance() and end() redraw the whole line, name included; begin() must
    // therefore come before them.
    step_ = step;
    draw(0, "");
}

void ProgressBar::advance(double fraction) { draw(fraction, ""); }

void ProgressBar::end(const StepRecord& record) {
    char tail[48];
    std::snprintf(tail, sizeof tail, "  %.2f s\n", record.seconds);
    // Always draws a full bar, even for a step that ended by an error; the newline in the tail
    // releases the line for further output.
    draw(1, tail);
}

void ProgressBar::draw(double fraction, const char* tail) {
    const int width = 30;
    // Rounds to the nearest cell: 0.25 gives 7.5 + 0.5, so 8 marks, 22 dots and 25%. The fraction
    // must lie between 0 and 1, since above that width - filled turns negative and the cast makes
    // it a huge length.
    const int filled = static_cast<int>(fraction * width + 0.5);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(width - filled), '.');
    // The carriage return goes back to the start of the line so that each drawing covers the last.
    // The flush below is needed because an unfinished line may otherwise stay in the buffer.
    std::fprintf(out_, "\r%-10s [%s] %3d%%%s", step_.c_str(), bar.c_str(),
                 static_cast<int>(fraction * 100 + 0.5), tail);
    std::fflush(out_);
}

}  // namespace progsim
