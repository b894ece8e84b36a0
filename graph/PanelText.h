#pragma once

#include "graph/Colours.h"
#include "record/SampleRecord.h"

#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirava {

class MeasurementRecord;

/// What the numeric, message and battery panels show, decided from the record alone. Texts are
/// UTF-8. The Qt side (Panels) only applies these results to its controls.
class PanelText {
public:
    static constexpr const char* kNoSto2 = "--";
    static constexpr const char* kNoHb = ".--";

    /// StO2 panel text of a fraction (0.75 = 75 %): "%2d" of the rounded percentage (" 7"), "100"
    /// when that would take more than three characters; "--" for not-a-number.
    static std::string sto2Text(float fraction);
    /// The received share of a channel as its small figure shows it: "受信 %1 %" (translated where
    /// shown) with the percentage in tenths, rounded down, so a channel that lost anything never
    /// reads 100 ("100" only when nothing was lost).
    static constexpr const char* kReceivedFormat = "受信 %1 %";
    static std::string receivedPercentText(std::int64_t received, std::int64_t expected);
    /// Below this share the figure takes the warning colour.
    static constexpr double kReceivedWarning = 0.95;
    /// Haemoglobin panel text of a value in mM: ".%.2d" of the hundredths (".45", ".05", ".123",
    /// ".-25"); ".--" for not-a-number.
    static std::string hbText(float mM);
    /// The haemoglobin field of a DataComboBox index: 0 OXHb, 1 DXHb, any other TOHb.
    static float SampleRecord::*hbField(int dataIndex);
    /// Bright colour of a DataComboBox index: red OXHb, blue DXHb, lime otherwise.
    static Rgb hbColour(int dataIndex);

    /// SetDataPanel: colours, Hb caption and visibility of the numeric panels.
    struct DataPanelLook {
        std::array<Rgb, 2> sto2Colour{}; ///< font colour of Data1Panel, Data12Panel
        std::array<Rgb, 2> hbColour{};   ///< font colour of Data2Panel, Data22Panel
        std::string hbTitle;             ///< caption of Data2NameLabel, such as "DXHb[mM]"
        Rgb hbTitleColour = colour::kLime;
        Rgb sto2TitleColour = colour::kFuchsia; ///< font colour of Data1NameLabel
        bool namesVisible = true;   ///< Data1NameLabel, Data2NameLabel, Data1Panel, Data2Panel
        bool secondVisible = false; ///< Data12Panel, Data22Panel
    };
    /// dataText: the DataComboBox item text.
    static DataPanelLook dataPanelLook(const MeasurementRecord& record, int dataIndex,
                                       std::string_view dataText);

    /// UpdateDataPanel: per channel the StO2 and Hb texts; nothing where a panel is left untouched.
    struct DataPanelTexts {
        std::array<std::optional<std::string>, 2> sto2; ///< Data1Panel, Data12Panel
        std::array<std::optional<std::string>, 2> hb;   ///< Data2Panel, Data22Panel
    };
    /// live: a real-mode measurement is running; selectedSample: the graph's selection, -1 for none.
    static DataPanelTexts dataPanelTexts(const MeasurementRecord& record, bool live, int dataIndex,
                                         int selectedSample);

    /// UpdateMessagePanel: caption, visibility and, only when a message was chosen, the colour.
    struct MessageLook {
        std::string text;
        bool visible = false;
        std::optional<Rgb> colour;
    };
    static MessageLook messagePanel(const MeasurementRecord& record, bool live);

    /// UpdateBattPanel: one battery panel; caption and colour only when it is shown.
    struct BattLook {
        bool visible = false;
        std::optional<std::string> text;
        std::optional<Rgb> colour;
    };
    static std::array<BattLook, 2> battPanels(const MeasurementRecord& record, bool live);
    /// Traffic light of a battery voltage: red below 2.5 V, yellow below 2.6 V, lime from 2.6 V.
    static Rgb battColour(float volts);
    /// "%3.1f[V]".
    static std::string battText(float volts);
};

} // namespace mirava
