#pragma once

#include "protocol/Commands.h"
#include "protocol/PacketDecoder.h"
#include "link/ble/BleCentral.h"

#include <QObject>

#include <array>
#include <string>
#include <string_view>

namespace mirava {

class RecoveryJournal;

/// The link objects of one channel.
struct ChannelLink {
    BleDeviceId device;          ///< the sensor's device, from the scan device list
    QBluetoothUuid service;      ///< its UART service
    BleCharacteristic notify;    ///< sensor to program
    BleCharacteristic write;     ///< program to sensor
    bool connected = false;      ///< the connection was reported (or made by a settings operation)
    bool longForm = false;       ///< the sensor takes the long command forms
    std::string pending;         ///< sent with time sync whenever the connection is reported
};

/// The per-channel links to the sensors: the send operations of the command set and the two
/// Bluetooth events that carry data in (notifications) and connections. Decoding itself is the
/// PacketDecoder's; this class only finds the channel and hands the bytes on.
class SensorLink : public QObject {
    Q_OBJECT
public:
    SensorLink(BleCentral& central, MeasurementRecord& record, const Clock& clock, PacketDecoder& decoder,
               QObject* parent = nullptr);

    std::array<ChannelLink, kMaxChannels> channels;

    /// Before the sensors of a new start are looked up: until SendStart or SendGetLogStart, no
    /// connection report starts a channel.
    void forgetStart();

    /// While set, every sample and event mark the record stores is also journaled.
    void setJournal(RecoveryJournal* journal) { m_journal = journal; }

    /// Frames str (after a time sync when tsync) and writes it to channel ch. An empty str writes
    /// nothing.
    void SendCommand(int ch, std::string_view str, bool tsync);
    /// Notifications of channel ch on or off; nothing unless it is connected.
    void EnableNotify(int ch, bool en);
    /// Connects every channel of the record and prepares its start command (CK or ST in the
    /// channel's form) with the given per-channel thickness (0.1 mm) and auto-off minutes. False
    /// when the platform refused a connect: then no command is prepared.
    bool SendStart(const std::array<int, kMaxChannels>& thick, int autoOffMinutes);
    /// "ED" and notifications off for every connected channel not marked lost; then disconnects
    /// every channel of the record.
    void SendStop();
    /// Connects channel ch and sends the stored-mode settings with time sync.
    void SendSettings(int ch, const MeasurementParameters& p);
    /// Connects channel 0 for a readout; "GS4" is sent when the connection is reported.
    bool SendGetLogStart();
    void SendGetLogCancel();
    void SendLogClear();
    /// Notifications off, disconnect, connected flag cleared; nothing unless connected.
    void Disconnect(int ch);

    /// The platform's notification event.
    void BluetoothLE1CharacteristicRead(const BleCharacteristic& c, const QByteArray& value, int status);
    /// The platform's connection event: the channel of the record whose device this is gets its
    /// notifications on and its pending command sent.
    void BluetoothLE1Connect(const BleDeviceId& device);

private:
    void journalNewEntries(int ch, std::uint64_t arrivalsBefore, int sensorEventsBefore, int storedCountBefore);

    BleCentral& m_central;
    MeasurementRecord& m_record;
    const Clock& m_clock;
    PacketDecoder& m_decoder;
    RecoveryJournal* m_journal = nullptr;
    /// Channels whose connection report switches notifications on and sends the pending command:
    /// those of the running measurement or readout (the record's own channel count belongs to the
    /// record, which a settings operation or a failed start leaves as it was).
    int m_started = 0;
};

} // namespace mirava
