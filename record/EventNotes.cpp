/*
 * Checks the notes that describe user event marks and adds them to the record. isPrintableText
 * walks the text through decodeUtf8, and isValidEventLabel and isValidEventNote build on it.
 * addEventNote lets a note in only if it passes and its mark is already in userEvents, so the mark
 * must be placed first.
 */
#include "record/EventNotes.h"

#include "record/MeasurementRecord.h"

#include <algorithm>
#include <cmath>

namespace mirava {

namespace {

// The code point at s[i] and its length; 0 length when the bytes are not well-formed UTF-8.
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return {c, 1};
    std::size_t n = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // 0xC0 and 0xC1 could only start overlong forms and bytes from 0xF5 lead beyond 0x10FFFF, so
    // none of them is accepted as a first byte.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return {0, 0};
    }
    if (i + n > s.size()) return {0, 0};
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // min refuses overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, n};
}

} // namespace

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = decodeUtf8(text, i).second;
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool isPrintableText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto [cp, n] = decodeUtf8(text, i);
        if (n == 0) return false;
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) return false;
        i += n;
    }
    return true;
}

bool isValidEventLabel(std::string_view label) {
    // The empty test must come first, as front() and back() need at least one byte.
    if (label.empty() || label.size() > kMaxEventLabelBytes) return false;
    if (label.front() == ' ' || label.back() == ' ') return false;
    // "n/a" is the events file's "no value": a mark with that label would read back unnamed.
    if (label.size() == 3 && (label[0] | 0x20) == 'n' && label[1] == '/' && (label[2] | 0x20) == 'a') return false;
    return isPrintableText(label);
}

bool isValidEventNote(const EventNote& note) {
    if (!note.label.empty() && !isValidEventLabel(note.label)) return false;
    const double d = note.durationSeconds;
    // The range test is written so that NaN fails it. Rounding then finds parts of a millisecond:
    // 1.25 comes back unchanged, 1.0004 comes back as 1.0 and is refused.
    if (!(d >= 0.0 && d <= kMaxEventDurationSeconds) || std::round(d * 1000.0) / 1000.0 != d) return false;
    const auto text = [](const std::string& t) { return !t.empty() && t.size() <= 1024 && t != "n/a" && isPrintableText(t); };
    if (!note.value.empty() && !text(note.value)) return false;
    for (const std::string& e : note.extra)
        if (!e.empty() && !text(e)) return false;
    const bool extra = std::any_of(note.extra.begin(), note.extra.end(), [](const std::string& e) { return !e.empty(); });
    // Index, source and arrival time alone do not make a note.
    return !note.label.empty() || d > 0.0 || !note.value.empty() || extra;
}

std::string_view eventSourceName(EventSource s) {
    switch (s) {
    case EventSource::Key: return "key";
    case EventSource::Button: return "button";
    case EventSource::Remote: return "remote";
    }
    return "button";
}

std::optional<EventSource> eventSourceFromName(std::string_view name) {
    // Names are compared exactly; a new source must be added to this list as well as to the switch
    // in eventSourceName.
    for (const EventSource s : {EventSource::Key, EventSource::Button, EventSource::Remote})
        if (eventSourceName(s) == name) return s;
    return std::nullopt;
}

// The result points into the vector, so adding a note may invalidate it.
const EventNote* findEventNote(const std::vector<EventNote>& notes, std::int32_t index) {
    const auto it = std::find_if(notes.begin(), notes.end(), [index](const EventNote& n) { return n.index == index; });
    return it == notes.end() ? nullptr : &*it;
}

bool addEventNote(MeasurementRecord& record, EventNote note) {
    if (!isValidEventNote(note) || note.index < 0) return false;
    const auto& events = record.userEvents;
    if (std::find(events.begin(), events.end(), note.index) == events.end()) return false;
    if (findEventNote(record.userEventNotes, note.index)) return false;
    // The list is dropped only when every value is empty; otherwise the empty ones stay, since a
    // value's position tells its column.
    if (std::all_of(note.extra.begin(), note.extra.end(), [](const std::string& e) { return e.empty(); }))
        note.extra.clear();
    record.userEventNotes.push_back(std::move(note));
    return true;
}

} // namespace mirava
