#include "events/EventLabels.h"

#include "record/EventNotes.h"

namespace mirava {

EventLabelList eventLabelList(const std::vector<std::string>& texts) {
    EventLabelList list;
    for (std::size_t k = 0; k < list.size() && k < texts.size(); ++k) {
        const std::string& t = texts[k];
        const std::size_t from = t.find_first_not_of(' ');
        if (from == std::string::npos) continue;
        std::string label = t.substr(from, t.find_last_not_of(' ') - from + 1);
        if (isValidEventLabel(label)) list[k] = std::move(label);
    }
    return list;
}

} // namespace mirava
