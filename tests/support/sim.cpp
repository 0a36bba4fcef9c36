// Simulated backends in virtual time.
#include "support/sim.h"

#include <algorithm>

namespace sim {
namespace {

// Waits in a row that leave virtual time where it was: far more than any sound loop makes,
// so a run that polls without ever waiting for time to pass is stopped.
constexpr uint64_t kMaxStalledWaits = 1000000;

int64_t DaysFromCivil(int year, int month, int day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

pc::LocalMicros LocalTime(int year, int month, int day, int hour, int minute, int second,
                          int microsecond) {
    const int64_t days = DaysFromCivil(year, month, day);
    return ((days * 86400 + hour * 3600 + minute * 60 + second) * 1000000) + microsecond;
}

// --- SimClock ---

SimClock::SimClock(pc::LocalMicros start, pc::LocalMicros limit)
    : start_(start), now_(start), limit_(start + limit) {}

pc::LocalMicros SimClock::Now() { return now_; }

pc::LocalMicros SimClock::LocalTime() { return localTime_ ? localTime_(now_) : now_; }

void SimClock::MoveTo(pc::LocalMicros target) {
    if (target > limit_) {
        now_ = std::max(now_, limit_);
        throw TimeLimitReached{"virtual time limit reached"};
    }
    if (target > now_) {
        now_ = target;
        stalledWaits_ = 0;
    } else if (++stalledWaits_ > kMaxStalledWaits) {
        throw TimeLimitReached{"waits no longer move virtual time"};
    }
}

void SimClock::SleepUntil(pc::LocalMicros deadline) {
    ++sleepCalls_;
    MoveTo(deadline);
}

void SimClock::IdleUntil(pc::LocalMicros deadline) {
    ++idleCalls_;
    pc::LocalMicros target = deadline;
    for (EventSource* source : sources_) {
        const std::optional<pc::LocalMicros> next = source->NextEvent();
        // Only events still to come: what is due now was there to be taken already.
        if (next && *next > now_ && *next < target) target = *next;
    }
    MoveTo(target);
}

void SimClock::AddEventSource(EventSource* source) { sources_.push_back(source); }

void SimClock::RemoveEventSource(EventSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void SimClock::Advance(pc::LocalMicros by) {
    if (by > 0) MoveTo(now_ + by);
}

// --- ScriptedTerminal ---

ScriptedTerminal::ScriptedTerminal(SimClock& clock) : clock_(clock) { clock_.AddEventSource(this); }

ScriptedTerminal::~ScriptedTerminal() { clock_.RemoveEventSource(this); }

void ScriptedTerminal::AddKey(pc::LocalMicros at, uint16_t keyWord) {
    // Kept in time order; keys of the same time keep the order they were added in.
    auto position = std::upper_bound(
        keys_.begin() + nextKey_, keys_.end(), at,
        [](pc::LocalMicros t, const std::pair<pc::LocalMicros, uint16_t>& key) { return t < key.first; });
    keys_.insert(position, {at, keyWord});
}

void ScriptedTerminal::AddText(pc::LocalMicros at, const std::string& text) {
    for (unsigned char c : text) AddKey(at, uint16_t(c));
}

size_t ScriptedTerminal::KeysPending() const { return keys_.size() - nextKey_; }

void ScriptedTerminal::Present(const pc::ScreenState& screen) {
    ++presentCount_;
    lastScreen_ = screen;
}

bool ScriptedTerminal::PollKey(uint16_t& keyWord) {
    if (nextKey_ >= keys_.size() || keys_[nextKey_].first > clock_.Now()) return false;
    keyWord = keys_[nextKey_++].second;
    return true;
}

bool ScriptedTerminal::RunShell(const std::string& directory) {
    shellDirectories_.push_back(directory);
    if (shellAction_) shellAction_(directory);
    return shellResult_;
}

std::optional<pc::LocalMicros> ScriptedTerminal::NextEvent() {
    // Keys already due but not taken do not count: the next one still to come does.
    const pc::LocalMicros now = clock_.Now();
    for (size_t i = nextKey_; i < keys_.size(); ++i) {
        if (keys_[i].first > now) return keys_[i].first;
    }
    return std::nullopt;
}

// --- ScriptedLine ---

ScriptedLine::ScriptedLine(SimClock& clock) : clock_(clock) { clock_.AddEventSource(this); }

ScriptedLine::~ScriptedLine() { clock_.RemoveEventSource(this); }

void ScriptedLine::AddInput(pc::LocalMicros at, const std::string& bytes) {
    if (bytes.empty()) return;
    auto position = std::upper_bound(input_.begin() + nextChunk_, input_.end(), at,
                                     [](pc::LocalMicros t, const Chunk& c) { return t < c.at; });
    input_.insert(position, Chunk{at, bytes});
    ++epoch_;
}

void ScriptedLine::HangUpAt(pc::LocalMicros at) {
    hangupAt_ = at;
    ++epoch_;
}

void ScriptedLine::SetClearToSend(bool value) {
    ++epoch_;
    clearToSend_ = value;
    ctsChanges_.clear();
}

void ScriptedLine::SetClearToSendAt(pc::LocalMicros at, bool value) {
    auto position = std::upper_bound(
        ctsChanges_.begin(), ctsChanges_.end(), at,
        [](pc::LocalMicros t, const std::pair<pc::LocalMicros, bool>& c) { return t < c.first; });
    ctsChanges_.insert(position, {at, value});
    ++epoch_;
}

uint64_t ScriptedLine::InputEpoch() const {
    const pc::LocalMicros now = clock_.Now();
    if (now != epochTime_) {
        epochTime_ = now;
        ++epoch_;
    }
    return epoch_;
}

size_t ScriptedLine::InputPending() const {
    size_t pending = 0;
    for (size_t i = nextChunk_; i < input_.size(); ++i) pending += input_[i].bytes.size();
    return pending - chunkOffset_;
}

size_t ScriptedLine::Read(uint8_t* buffer, size_t capacity) {
    size_t count = 0;
    const pc::LocalMicros now = clock_.Now();
    while (count < capacity && nextChunk_ < input_.size() && input_[nextChunk_].at <= now) {
        const std::string& bytes = input_[nextChunk_].bytes;
        const size_t take = std::min(capacity - count, bytes.size() - chunkOffset_);
        std::copy_n(bytes.data() + chunkOffset_, take, buffer + count);
        count += take;
        chunkOffset_ += take;
        if (chunkOffset_ == bytes.size()) {
            ++nextChunk_;
            chunkOffset_ = 0;
        }
    }
    return count;
}

void ScriptedLine::Write(const uint8_t* data, size_t length) {
    if (Carrier()) received_.append(reinterpret_cast<const char*>(data), length);
    else writtenAfterHangup_ += length;
}

bool ScriptedLine::Carrier() { return !hangupAt_ || clock_.Now() < *hangupAt_; }

bool ScriptedLine::ClearToSend() {
    const pc::LocalMicros now = clock_.Now();
    while (!ctsChanges_.empty() && ctsChanges_.front().first <= now) {
        clearToSend_ = ctsChanges_.front().second;
        ctsChanges_.erase(ctsChanges_.begin());
    }
    return clearToSend_;
}

void ScriptedLine::Configure(const pc::LineSettings& settings) { configurations_.push_back(settings); }

void ScriptedLine::SetModemLines(bool dtr, bool rts) { modemLines_.push_back(ModemLines{dtr, rts}); }

std::optional<pc::LocalMicros> ScriptedLine::NextEvent() {
    std::optional<pc::LocalMicros> next;
    auto consider = [&next](pc::LocalMicros t) {
        if (!next || t < *next) next = t;
    };
    // Only what is still to come: input already due but not read does not count.
    const pc::LocalMicros now = clock_.Now();
    for (size_t i = nextChunk_; i < input_.size(); ++i) {
        if (input_[i].at > now) {
            consider(input_[i].at);
            break;
        }
    }
    if (hangupAt_ && *hangupAt_ > now) consider(*hangupAt_);
    for (const auto& change : ctsChanges_) {
        if (change.first > now) {
            consider(change.first);
            break;
        }
    }
    return next;
}

// --- Screen helpers ---

std::string ScreenRowText(const pc::ScreenState& screen, int row) {
    std::string text;
    for (int column = 0; column < pc::kScreenColumns; ++column) text.push_back(char(screen.At(row, column).ch));
    const size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string ScreenRowAttributes(const pc::ScreenState& screen, int row) {
    std::string attributes;
    for (int column = 0; column < pc::kScreenColumns; ++column) attributes.push_back(char(screen.At(row, column).attr));
    return attributes;
}

std::string ScreenText(const pc::ScreenState& screen) {
    std::string text;
    for (int row = 0; row < pc::kScreenRows; ++row) text += ScreenRowText(screen, row) + "\n";
    return text;
}

int FindRow(const pc::ScreenState& screen, const std::string& piece, int firstRow) {
    for (int row = std::max(firstRow, 0); row < pc::kScreenRows; ++row) {
        if (ScreenRowText(screen, row).find(piece) != std::string::npos) return row;
    }
    return -1;
}

}  // namespace sim
