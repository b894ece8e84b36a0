/*
 * Judges whether a text can be an event label, words the reason when it cannot, and fills the
 * fixed list of label slots from stored texts. Acceptance is simply the absence of a fault, so the
 * reason shown and the verdict cannot disagree. The list builder trims each text and then asks the
 * same judge, leaving the slot empty when it refuses.
 */
#include "events/EventLabels.h"

#include "record/EventNotes.h"
#include "record/Translatable.h"

namespace mirava {

// Returns the first fault found. The empty test has to stay first, because front() and back() need
// a character.
EventLabelFault eventLabelFault(std::string_view label) {
    if (label.empty()) return EventLabelFault::Empty;
    if (label.size() > kMaxEventLabelBytes) return EventLabelFault::TooLong;
    if (!isPrintableText(label)) return EventLabelFault::NotText;
    if (label.front() == ' ' || label.back() == ' ') return EventLabelFault::SpaceAtEnd;
    switch (label.front()) {
    case '"': return EventLabelFault::Quote;
    case '=':
    case '+':
    case '-':
    case '@': return EventLabelFault::Formula;
    default: break;
    }
    // Setting bit 0x20 folds the letters' case, so "N/A" is caught like "n/a".
    if (label.size() == 3 && (label[0] | 0x20) == 'n' && label[1] == '/' && (label[2] | 0x20) == 'a')
        return EventLabelFault::NoValue;
    // Whatever passes here is a label the record, its files and the journal can hold.
    return isValidEventLabel(label) ? EventLabelFault::None : EventLabelFault::NotText;
}

const char* eventLabelFaultText(EventLabelFault fault) {
    switch (fault) {
    case EventLabelFault::None: return "";
    case EventLabelFault::Empty: return MIRAVA_TR_NOOP("EventLabels", "名前がありません。");
    case EventLabelFault::TooLong: return MIRAVA_TR_NOOP("EventLabels", "名前が長すぎます（UTF-8で120バイトまで）。");
    case EventLabelFault::NotText: return MIRAVA_TR_NOOP("EventLabels", "タブなどの制御文字は使えません。");
    case EventLabelFault::SpaceAtEnd:
        return MIRAVA_TR_NOOP("EventLabels", "名前の前後に空白は使えません。");
    case EventLabelFault::Quote:
        return MIRAVA_TR_NOOP("EventLabels",
                              "「\"」で始まる名前は使えません（CSVとして読むプログラムでイベントの行が崩れます）。");
    case EventLabelFault::Formula:
        return MIRAVA_TR_NOOP("EventLabels",
                              "「=」「+」「-」「@」で始まる名前は使えません（表計算ソフトで式として扱われます）。");
    case EventLabelFault::NoValue:
        return MIRAVA_TR_NOOP("EventLabels", "「n/a」はイベントファイルで「値なし」の意味になるため使えません。");
    }
    return "";
}

std::string trimmedLabelText(std::string_view text) {
    const std::size_t from = text.find_first_not_of(' ');
    if (from == std::string_view::npos) return {};
    return std::string(text.substr(from, text.find_last_not_of(' ') - from + 1));
}

EventLabelList eventLabelList(const std::vector<std::string>& texts) {
    EventLabelList list;
    // Positions are kept: "A", "=B", "C" fill slots 0 and 2 and leave slot 1 empty.
    for (std::size_t k = 0; k < list.size() && k < texts.size(); ++k) {
        std::string label = trimmedLabelText(texts[k]);
        if (isAcceptedEventLabel(label)) list[k] = std::move(label);
    }
    return list;
}

} // namespace mirava
