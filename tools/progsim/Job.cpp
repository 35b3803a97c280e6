#include "Job.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "TestDevices.h"

namespace progsim {

namespace {

[[noreturn]] void bad(const std::string& key, const std::string& what) {
    throw JobError("job file: " + quoted_value(key) + ": " + what);
}

const Json& want(const Json& v, Json::Kind kind, const std::string& key) {
    if (v.kind() != kind) {
        static const char* names[] = {"null", "a boolean", "a number", "a string", "an array",
                                      "an object"};
        bad(key, std::string("expected ") + names[kind] + ", found " + v.kind_name());
    }
    return v;
}

void only_keys(const Json& obj, const std::string& where, std::initializer_list<const char*> keys) {
    for (const auto& m : obj.members()) {
        bool ok = false;
        for (const char* k : keys)
            if (m.first == k) ok = true;
        if (!ok) bad(where.empty() ? m.first : where + "." + m.first, "unknown key");
    }
}

std::uint32_t num32(const Json& v, const std::string& key, std::uint64_t max = 0xFFFFFFFFu) {
    return static_cast<std::uint32_t>(job_number(v, key, max));
}

std::string idx(const std::string& key, std::size_t i) { return key + "[" + std::to_string(i) + "]"; }

// A block number of the device.
std::uint32_t device_block(const Json& v, const std::string& key, const DeviceGeometry& dev) {
    const std::uint64_t b = job_number(v, key, 0xFFFFFFFFu);
    if (b >= dev.blocks)
        bad(key, "block " + std::to_string(b) + " is outside the device (0 to " +
                     std::to_string(dev.blocks - 1) + ")");
    return static_cast<std::uint32_t>(b);
}

}  // namespace

std::uint64_t job_number(const Json& v, const std::string& key, std::uint64_t max) {
    std::uint64_t n = 0;
    if (v.kind() == Json::Number) {
        double d = v.as_number();
        if (d < 0 || d != std::floor(d)) bad(key, "expected a whole number of 0 or more");
        if (d > 1.8e19) bad(key, "number too large");
        // Integers are read from their text so that no digit is lost.
        const std::string& t = v.number_text();
        if (t.find_first_of(".eE") == std::string::npos) {
            n = 0;
            for (char c : t) {
                if (c < '0' || c > '9') bad(key, "expected a whole number of 0 or more");
                if (n > (~std::uint64_t(0) - 9) / 10) bad(key, "number too large");
                n = n * 10 + static_cast<unsigned>(c - '0');
            }
        } else {
            n = static_cast<std::uint64_t>(d);
        }
    } else if (v.kind() == Json::String) {
        const std::string& s = v.as_string();
        bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
        std::size_t start = hex ? 2 : 0;
        if (s.size() == start)
            bad(key, "expected a decimal or 0x hexadecimal number, found " + quoted_value(s));
        for (std::size_t i = start; i < s.size(); ++i) {
            char c = s[i];
            unsigned d;
            if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
            else if (hex && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
            else bad(key, "expected a decimal or 0x hexadecimal number, found " + quoted_value(s));
            unsigned base = hex ? 16 : 10;
            if (n > (~std::uint64_t(0) - d) / base) bad(key, "number too large");
            n = n * base + d;
        }
    } else {
        bad(key, std::string("expected a number, found ") + v.kind_name());
    }
    if (n > max) bad(key, "value " + std::to_string(n) + " is above " + std::to_string(max));
    return n;
}

const std::vector<std::string>& known_steps() {
    static const std::vector<std::string> s = {"PowerUp", "IDCheck", "Erase",  "BlankCheck",
                                               "Program", "Verify",  "Read",   "PowerDown"};
    return s;
}

JobSpec default_job() {
    JobSpec j;
    j.settings.emplace_back("Bad block handling type", 0x1);
    j.image.kind = ImageSpec::Random;
    j.image.bytes = 4u * 1024u * 1024u;
    j.image.seed = 1;
    const std::uint32_t bad[4][3] = {{12, 300, 1024}, {7, 8, 2047}, {0x40, 3000, 4095}, {1, 2, 3}};
    for (unsigned d = 0; d < 4; ++d) {
        SocketSpec s;
        s.dut = d + 1;
        s.bad_blocks.assign(bad[d], bad[d] + 3);
        j.sockets.push_back(s);
    }
    j.steps = known_steps();
    return j;
}

// ---- the keys of a job file ----------------------------------------------------------------
//
// Each key of the top level has its reader; they run in the order of the table, whatever the
// order of the file, and the checks of the job as a whole follow.

namespace {

struct JobContext {
    JobSpec& job;
    const std::string& base_dir;
    // The geometry the job is checked against: the device the job names (shortened to
    // `blocks` when that is not 0) when `follow_device`, else the caller's.
    DeviceGeometry dev;
    bool follow_device;
    std::uint32_t blocks;
};

bool is_step(const std::string& name) {
    for (const auto& s : known_steps())
        if (s == name) return true;
    return false;
}

// Why a path cannot be read as a regular file ("" when it can), and its size.
std::string file_problem(const std::string& path, std::uint64_t* size) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    const char* kind = nullptr;
    switch (st.type()) {
        case std::filesystem::file_type::regular: break;
        case std::filesystem::file_type::not_found:
            return "cannot open " + quoted_value(path) + ": no such file";
        case std::filesystem::file_type::directory: kind = "a directory"; break;
        case std::filesystem::file_type::character: kind = "a character device"; break;
        case std::filesystem::file_type::block: kind = "a block device"; break;
        case std::filesystem::file_type::fifo: kind = "a FIFO"; break;
        case std::filesystem::file_type::socket: kind = "a socket"; break;
        default:
            if (ec) return "cannot open " + quoted_value(path) + ": " + ec.message();
            kind = "not a file";
    }
    if (kind) return quoted_value(path) + " is " + kind + ", not a regular file";
    const std::uintmax_t n = std::filesystem::file_size(path, ec);
    if (ec) return "cannot open " + quoted_value(path) + ": " + ec.message();
    *size = n;
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot open " + quoted_value(path);
    return "";
}

void read_fpga(const Json& f, JobContext& c) {
    want(f, Json::Object, "fpga");
    only_keys(f, "fpga", {"version", "revision"});
    if (const Json* v = f.find("version")) c.job.fpga_version = num32(*v, "fpga.version", 0xFFFF);
    if (const Json* v = f.find("revision")) c.job.fpga_revision = num32(*v, "fpga.revision", 0xFF);
}

void read_device(const Json& d, JobContext& c) {
    const std::string& name = want(d, Json::String, "device").as_string();
    DeviceGeometry g;
    if (!job_device_geometry(name, c.blocks, &g)) {
        std::string names;
        for (const simdev::JobDevice& j : simdev::JobDevices())
            names += std::string(names.empty() ? "" : ", ") + j.name;
        bad("device", "unknown device " + quoted_value(name) + " (the devices: " + names + ")");
    }
    c.job.device = name;
    if (c.follow_device) c.dev = g;
}

void read_settings(const Json& s, JobContext& c) {
    want(s, Json::Object, "settings");
    for (const auto& m : s.members())
        c.job.settings.emplace_back(m.first, num32(m.second, "settings." + m.first));
}

void read_text_settings(const Json& s, JobContext& c) {
    want(s, Json::Object, "text_settings");
    for (const auto& m : s.members()) {
        want(m.second, Json::String, "text_settings." + m.first);
        c.job.text_settings.emplace_back(m.first, m.second.as_string());
    }
}

void read_options(const Json& o, JobContext& c) {
    want(o, Json::Object, "options");
    for (const auto& m : o.members()) {
        Json keyj = Json::string(m.first);
        int item = static_cast<int>(job_number(keyj, "options." + m.first, 0x7FFFFFFF));
        c.job.options[item] = static_cast<int>(num32(m.second, "options." + m.first, 0x7FFFFFFF));
    }
}

void read_image(const Json& im, JobContext& c) {
    want(im, Json::Object, "image");
    only_keys(im, "image", {"file", "random", "seed", "fill", "bytes"});
    // The host's image buffer is the device's user area.
    const std::uint64_t cap = c.dev.user_bytes();
    ImageSpec& image = c.job.image;
    if (const Json* f = im.find("file")) {
        if (im.find("random") || im.find("fill") || im.find("seed") || im.find("bytes"))
            bad("image", "\"file\" stands alone");
        want(*f, Json::String, "image.file");
        std::string path = f->as_string();
        if (path.empty()) bad("image.file", "empty path");
        if (path[0] != '/' && !c.base_dir.empty()) path = c.base_dir + "/" + path;
        // Only a regular file has a size to check before it is read: a device or a FIFO
        // would be read without end or wait for a writer.
        std::uint64_t size = 0;
        const std::string problem = file_problem(path, &size);
        if (!problem.empty()) bad("image.file", problem);
        if (size > cap)
            bad("image.file", "image of " + std::to_string(size) +
                                  " bytes is larger than the device's user area (" +
                                  std::to_string(cap) + " bytes)");
        image.kind = ImageSpec::File;
        image.path = path;
        image.bytes = size;
    } else if (const Json* r = im.find("random")) {
        if (im.find("fill") || im.find("bytes")) bad("image", "\"random\" goes with \"seed\" only");
        image.kind = ImageSpec::Random;
        image.bytes = job_number(*r, "image.random", cap);
        if (const Json* s = im.find("seed")) image.seed = num32(*s, "image.seed");
    } else if (const Json* fl = im.find("fill")) {
        if (im.find("seed")) bad("image.seed", "goes with \"random\"");
        image.kind = ImageSpec::Fill;
        image.fill = static_cast<std::uint8_t>(job_number(*fl, "image.fill", 0xFF));
        const Json* b = im.find("bytes");
        if (!b) bad("image.bytes", "missing (\"fill\" needs \"bytes\")");
        image.bytes = job_number(*b, "image.bytes", cap);
    } else {
        bad("image", "needs \"file\", \"random\" or \"fill\"");
    }
}

FaultSpec read_fault(const Json& o, const std::string& fk, const DeviceGeometry& dev) {
    const Json* kind = o.find("kind");
    if (!kind) bad(fk + ".kind", "missing");
    FaultSpec f;
    f.kind = want(*kind, Json::String, fk + ".kind").as_string();
    auto block = [&]() {
        const Json* b = o.find("block");
        if (!b) bad(fk + ".block", "missing");
        f.block = num32(*b, fk + ".block", dev.blocks - 1);
    };
    auto page = [&]() {
        const Json* p = o.find("page");
        if (!p) bad(fk + ".page", "missing");
        f.page = num32(*p, fk + ".page", dev.pages_per_block - 1);
    };
    if (f.kind == "program_fail" || f.kind == "stuck_busy") {
        only_keys(o, fk, {"kind", "block", "page"});
        block();
        page();
    } else if (f.kind == "erase_fail") {
        only_keys(o, fk, {"kind", "block"});
        block();
    } else if (f.kind == "bit_flips") {
        only_keys(o, fk, {"kind", "block", "page", "bits"});
        block();
        page();
        const Json* bits = o.find("bits");
        if (!bits) bad(fk + ".bits", "missing");
        want(*bits, Json::Array, fk + ".bits");
        for (std::size_t q = 0; q < bits->items().size(); ++q) {
            std::string qk = idx(fk + ".bits", q);
            const Json& pr = want(bits->items()[q], Json::Array, qk);
            if (pr.items().size() != 2) bad(qk, "expected [byte, bit]");
            std::uint32_t byte = num32(pr.items()[0], qk, dev.page_bytes() - 1);
            std::uint32_t bit = num32(pr.items()[1], qk, 7);
            f.bits.emplace_back(byte, bit);
        }
    } else if (f.kind == "device_id" || f.kind == "maker_id") {
        only_keys(o, fk, {"kind", "value"});
        const Json* v = o.find("value");
        if (!v) bad(fk + ".value", "missing");
        f.value = num32(*v, fk + ".value", 0xFF);
    } else if (f.kind == "open_contact" || f.kind == "write_protect") {
        only_keys(o, fk, {"kind"});
    } else if (f.kind == "grown_bad") {
        only_keys(o, fk, {"kind", "block", "before"});
        block();
        const Json* b = o.find("before");
        if (!b) bad(fk + ".before", "missing");
        f.before = want(*b, Json::String, fk + ".before").as_string();
        if (!is_step(f.before)) bad(fk + ".before", "unknown step " + quoted_value(f.before));
    } else {
        bad(fk + ".kind", "unknown fault kind " + quoted_value(f.kind));
    }
    return f;
}

void read_sockets(const Json& ss, JobContext& c) {
    const DeviceGeometry& dev = c.dev;
    want(ss, Json::Array, "sockets");
    std::set<unsigned> seen;
    for (std::size_t i = 0; i < ss.items().size(); ++i) {
        const std::string key = idx("sockets", i);
        const Json& so = want(ss.items()[i], Json::Object, key);
        only_keys(so, key, {"dut", "bad_blocks", "bytes", "faults"});
        SocketSpec s;
        const Json* d = so.find("dut");
        if (!d) bad(key + ".dut", "missing");
        std::uint64_t dut = job_number(*d, key + ".dut", 0xFFFFFFFFu);
        if (dut < 1 || dut > 4)
            bad(key + ".dut", "DUT " + std::to_string(dut) + " is outside 1 to 4");
        if (!seen.insert(static_cast<unsigned>(dut)).second)
            bad(key + ".dut", "DUT " + std::to_string(dut) + " listed twice");
        s.dut = static_cast<unsigned>(dut);
        if (const Json* bb = so.find("bad_blocks")) {
            want(*bb, Json::Array, key + ".bad_blocks");
            for (std::size_t k = 0; k < bb->items().size(); ++k)
                s.bad_blocks.push_back(
                    device_block(bb->items()[k], idx(key + ".bad_blocks", k), dev));
        }
        if (const Json* by = so.find("bytes")) {
            want(*by, Json::Array, key + ".bytes");
            for (std::size_t k = 0; k < by->items().size(); ++k) {
                std::string bk = idx(key + ".bytes", k);
                const Json& o = want(by->items()[k], Json::Object, bk);
                only_keys(o, bk, {"block", "page", "offset", "value"});
                ByteSpec b;
                for (const char* f : {"block", "page", "offset", "value"})
                    if (!o.find(f)) bad(bk + "." + f, "missing");
                b.block = num32(*o.find("block"), bk + ".block", dev.blocks - 1);
                b.page = num32(*o.find("page"), bk + ".page", dev.pages_per_block - 1);
                b.offset = num32(*o.find("offset"), bk + ".offset", dev.page_bytes() - 1);
                b.value = static_cast<std::uint8_t>(num32(*o.find("value"), bk + ".value", 0xFF));
                s.bytes.push_back(b);
            }
        }
        if (const Json* fs = so.find("faults")) {
            want(*fs, Json::Array, key + ".faults");
            for (std::size_t k = 0; k < fs->items().size(); ++k) {
                const std::string fk = idx(key + ".faults", k);
                s.faults.push_back(read_fault(want(fs->items()[k], Json::Object, fk), fk, dev));
            }
        }
        c.job.sockets.push_back(s);
    }
}

// "all", or a list of blocks and [first, last] ranges.
void read_selection(const Json& v, const std::string& key, const DeviceGeometry& dev,
                    SelectionSpec& out) {
    const char* expected = "expected \"all\" or a list of blocks and [first, last] ranges";
    if (v.kind() == Json::String) {
        if (v.as_string() != "all")
            bad(key, std::string(expected) + ", found " + quoted_value(v.as_string()));
        out = SelectionSpec();
        return;
    }
    if (v.kind() != Json::Array) bad(key, std::string(expected) + ", found " + v.kind_name());
    if (v.items().empty()) bad(key, "empty list: no block selected (\"all\" selects every block)");
    out.all = false;
    out.ranges.clear();
    for (std::size_t i = 0; i < v.items().size(); ++i) {
        const std::string k = idx(key, i);
        const Json& item = v.items()[i];
        if (item.kind() == Json::Array) {
            if (item.items().size() != 2) bad(k, "expected [first, last]");
            const std::uint32_t first = device_block(item.items()[0], k, dev);
            const std::uint32_t last = device_block(item.items()[1], k, dev);
            if (first > last)
                bad(k, "the range [" + std::to_string(first) + ", " + std::to_string(last) +
                           "] ends before it starts");
            out.ranges.emplace_back(first, last);
        } else {
            const std::uint32_t b = device_block(item, k, dev);
            out.ranges.emplace_back(b, b);
        }
    }
}

void read_select(const Json& s, JobContext& c) {
    want(s, Json::Object, "select");
    only_keys(s, "select", {"erase", "program"});
    if (const Json* e = s.find("erase"))
        read_selection(*e, "select.erase", c.dev, c.job.erase_select);
    if (const Json* p = s.find("program"))
        read_selection(*p, "select.program", c.dev, c.job.program_select);
}

void read_steps(const Json& st, JobContext& c) {
    want(st, Json::Array, "steps");
    if (st.items().empty()) bad("steps", "no step to run");
    c.job.steps.clear();
    for (std::size_t i = 0; i < st.items().size(); ++i) {
        std::string k = idx("steps", i);
        const std::string& name = want(st.items()[i], Json::String, k).as_string();
        if (!is_step(name)) bad(k, "unknown step " + quoted_value(name));
        c.job.steps.push_back(name);
    }
}

void read_window_blocks(const Json& w, JobContext& c) {
    c.job.window_blocks = num32(w, "window_blocks", c.dev.blocks);
    if (c.job.window_blocks == 0) bad("window_blocks", "must be at least 1");
}

void read_error_mode(const Json& e, JobContext& c) {
    const std::string& m = want(e, Json::String, "error_mode").as_string();
    if (m == "throw") c.job.error_throw = true;
    else if (m == "return") c.job.error_throw = false;
    else bad("error_mode", "expected \"throw\" or \"return\", found " + quoted_value(m));
}

void read_read_dut(const Json& r, JobContext& c) {
    std::uint64_t d = job_number(r, "read_dut", 0xFFFFFFFFu);
    if (d < 1 || d > 4) bad("read_dut", "DUT " + std::to_string(d) + " is outside 1 to 4");
    c.job.read_dut = static_cast<unsigned>(d);
}

void read_host(const Json& h, JobContext& c) {
    want(h, Json::Object, "host");
    only_keys(h, "host", {"miscompare_answer", "memalloc_fail_at", "sysevt_at"});
    HostSpec& host = c.job.host;
    if (const Json* m = h.find("miscompare_answer"))
        host.miscompare_answer = want(*m, Json::Bool, "host.miscompare_answer").as_bool();
    if (const Json* m = h.find("memalloc_fail_at"))
        host.memalloc_fail_at = num32(*m, "host.memalloc_fail_at");
    if (const Json* m = h.find("sysevt_at")) host.sysevt_at = num32(*m, "host.sysevt_at");
}

struct JobKey {
    JobKeyInfo info;
    void (*read)(const Json& value, JobContext& c);
};

const JobKey kJobKeys[] = {
    {{"fpga", "{\"version\": N, \"revision\": N}: the FPGA (0xF111, revision 6)"}, read_fpga},
    // Read before the keys whose values the device bounds.
    {{"device", "NAME: the device in every socket (this-build); \"progsim devices\"\nlists them"},
     read_device},
    {{"settings",
      "{NAME: N}: the host's numeric settings by name; a job needs\n"
      "\"Bad block handling type\" (the scheme's ID) or fails at Initialize"},
     read_settings},
    {{"text_settings", "{NAME: TEXT}: the host's text settings"}, read_text_settings},
    {{"options", "{ITEM: N}: the host's option items"}, read_options},
    {{"image",
      "{\"file\": PATH} (a regular file), {\"random\": BYTES, \"seed\": N}\n"
      "or {\"fill\": BYTE, \"bytes\": N}: at most the device's user area"},
     read_image},
    {{"sockets",
      "[{\"dut\": 1-4, \"bad_blocks\", \"bytes\", \"faults\"}]: the sockets that\n"
      "hold a device (at least one; a DUT not listed is empty)"},
     read_sockets},
    {{"select",
      "{\"erase\": SEL, \"program\": SEL}: the host's block selection, SEL\n"
      "\"all\" (the default) or a list of blocks and [first, last] ranges"},
     read_select},
    {{"steps",
      "the steps after Initialize, in order (all): PowerUp, IDCheck, Erase,\n"
      "BlankCheck, Program, Verify, Read, PowerDown"},
     read_steps},
    {{"window_blocks", "N: logical blocks per Program, Verify and Read call (256)"},
     read_window_blocks},
    {{"error_mode", "\"throw\" (a raised error ends the operation) or \"return\""},
     read_error_mode},
    {{"read_dut", "N: the socket that Read reads (1)"}, read_read_dut},
    {{"host", "{\"miscompare_answer\": B, \"memalloc_fail_at\": N, \"sysevt_at\": N}"}, read_host},
};

// A NUL character would cut a name or a path short where the host reads it as C text.
void refuse_nul(const Json& v, const std::string& key) {
    switch (v.kind()) {
        case Json::String:
            if (v.as_string().find('\0') != std::string::npos)
                bad(key, "the text holds a NUL character");
            break;
        case Json::Array:
            for (std::size_t i = 0; i < v.items().size(); ++i)
                refuse_nul(v.items()[i], idx(key, i));
            break;
        case Json::Object:
            for (const auto& m : v.members()) {
                const std::string k = key.empty() ? m.first : key + "." + m.first;
                if (m.first.find('\0') != std::string::npos)
                    bad(k, "the key holds a NUL character");
                refuse_nul(m.second, k);
            }
            break;
        default: break;
    }
}

}  // namespace

const std::vector<JobKeyInfo>& job_keys() {
    static const std::vector<JobKeyInfo> keys = [] {
        std::vector<JobKeyInfo> k;
        for (const JobKey& j : kJobKeys) k.push_back(j.info);
        return k;
    }();
    return keys;
}

bool job_device_geometry(const std::string& name, std::uint32_t blocks, DeviceGeometry* out) {
    const simdev::JobDevice* d = simdev::FindJobDevice(name);
    if (!d) return false;
    const simdev::TestDevice t = d->make(blocks);
    out->blocks = t.params.DevBlocks;
    out->pages_per_block = t.params.PagesPerBlock;
    out->main_bytes = t.geometry.main_bytes;
    out->spare_bytes = t.geometry.spare_bytes;
    out->user_blocks = t.params.UserBlocks;
    return true;
}

namespace {

JobSpec parse(const std::string& text, JobContext& c) {
    Json root;
    try {
        root = Json::parse(text);
    } catch (const JsonError& e) {
        throw JobError(std::string("job file: ") + e.what());
    }
    if (root.kind() != Json::Object) throw JobError("job file: expected an object at the top");
    refuse_nul(root, "");
    for (const auto& m : root.members()) {
        bool known = false;
        for (const JobKey& k : kJobKeys) known = known || m.first == k.info.name;
        if (!known) bad(m.first, "unknown key");
    }
    JobSpec& j = c.job;
    j.steps = known_steps();
    for (const JobKey& k : kJobKeys)
        if (const Json* v = root.find(k.info.name)) k.read(*v, c);

    // A job that would do nothing, or read a socket that holds no device, is not run.
    if (j.sockets.empty()) bad("sockets", "no socket holds a device (list at least one)");
    bool read_present = false, reads = false;
    for (const SocketSpec& s : j.sockets) read_present = read_present || s.dut == j.read_dut;
    for (const std::string& s : j.steps) reads = reads || s == "Read";
    if (!read_present && (reads || root.find("read_dut")))
        bad("read_dut", "DUT " + std::to_string(j.read_dut) +
                            (root.find("read_dut") ? "" : " (the default)") +
                            " holds no device: \"sockets\" does not list it");
    return j;
}

}  // namespace

JobSpec parse_job(const std::string& text, const std::string& base_dir, std::uint32_t blocks) {
    JobSpec j;
    JobContext c{j, base_dir, DeviceGeometry(), true, blocks};
    job_device_geometry(j.device, blocks, &c.dev);
    return parse(text, c);
}

JobSpec parse_job(const std::string& text, const std::string& base_dir, const DeviceGeometry& dev) {
    JobSpec j;
    JobContext c{j, base_dir, dev, false, 0};
    return parse(text, c);
}

std::string read_regular_file(const std::string& path, std::uint64_t most, std::string* problem) {
    std::uint64_t size = 0;
    *problem = file_problem(path, &size);
    if (!problem->empty()) return "";
    if (size > most) {
        *problem = quoted_value(path) + " holds " + std::to_string(size) + " bytes, more than " +
                   std::to_string(most);
        return "";
    }
    std::ifstream in(path, std::ios::binary);
    // At most one byte more than the file held is read, whatever it has become since.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        *problem = "cannot read " + quoted_value(path);
        return "";
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() != size) {
        *problem = quoted_value(path) + " changed while it was read";
        return "";
    }
    return text;
}

}  // namespace progsim
