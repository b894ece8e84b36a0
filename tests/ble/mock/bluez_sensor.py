# -*- coding: utf-8 -*-
'''python-dbusmock template: a fake BlueZ 5 (org.bluez) for the tests of QtBleCentral.

Adapted from the team's Qt Bluetooth / BlueZ prototype; adds a machine without an adapter
("adapter_present": false) and devices that connect but never resolve their services
("never_resolve").

Presents one adapter (hci0, powered), LE devices that "advertise" (Alias, RSSI,
ManufacturerData a{qv}, UUIDs) and, for devices with "nus": true, a GATT server
with the Nordic UART Service:

  6E400001-B5A3-F393-E0A9-E50E24DCCA9E  service
  6E400002-...  RX  flags write, write-without-response   (central writes here)
  6E400003-...  TX  flags notify + CCCD 0x2902 descriptor  (notifications)

Start it on a private system bus:
  python3 -m dbusmock --system --template mock/bluez_nus.py \
          -l mock.log -p '{"devices": [...]}'

Parameters (JSON, all optional) - see DEFAULTS below.

Control API on object "/" interface org.bluez.Mock (call with gdbus/dbus-send/python):
  Notify(s address, ay value)          send one notification on TX (must be notifying)
  GetWrites(s address) -> a(dsay)      (time, type, value) of every RX WriteValue
  SimulateDisconnect(s address)        remote side drops the link
  AddLeDevice(s json)                  add one more device (same keys as in "devices")
  Vanish(s address)                    the device stops advertising and BlueZ forgets it
'''

import json
import time

import dbus
from gi.repository import GLib

from dbusmock import OBJECT_MANAGER_IFACE, mockobject
from dbusmock.templates import bluez5

BUS_NAME = 'org.bluez'
MAIN_OBJ = '/'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MOCK_IFACE = 'org.bluez.Mock'
ADAPTER_IFACE = 'org.bluez.Adapter1'
DEVICE_IFACE = 'org.bluez.Device1'
SERVICE_IFACE = 'org.bluez.GattService1'
CHRC_IFACE = 'org.bluez.GattCharacteristic1'
DESC_IFACE = 'org.bluez.GattDescriptor1'

NUS_SERVICE = '6e400001-b5a3-f393-e0a9-e50e24dcca9e'
NUS_RX = '6e400002-b5a3-f393-e0a9-e50e24dcca9e'
NUS_TX = '6e400003-b5a3-f393-e0a9-e50e24dcca9e'
GATT_SERVICE = '00001801-0000-1000-8000-00805f9b34fb'
SERVICE_CHANGED = '00002a05-0000-1000-8000-00805f9b34fb'
CCCD = '00002902-0000-1000-8000-00805f9b34fb'

DEFAULTS = {
    'adapter_present': True,         # False: no Adapter1 at all (a machine without Bluetooth)
    'adapter_address': '00:1A:7D:DA:71:13',
    'adapter_name': 'mock-host',
    'powered': True,
    # 'on_start': devices appear (InterfacesAdded) appear_delay_ms after StartDiscovery,
    # 'preloaded': devices already exist in GetManagedObjects (like BlueZ's cache)
    'discovery_mode': 'on_start',
    'appear_delay_ms': 200,
    'adv_interval_ms': 1000,         # RSSI PropertiesChanged while discovering (0 = off)
    'mfr_data_changes': False,       # also bump last ManufacturerData byte per advertisement
    'temporary_timeout_ms': 0,       # remove unconnected devices this long after StopDiscovery (0 = never)
    'connect_delay_ms': 100,         # Connect() -> Connected=true
    'resolve_delay_ms': 200,         # Connected=true -> GATT objects + ServicesResolved=true
    'mtu': 247,                      # write-without-response longer than mtu-3 fails, like BlueZ
    'echo': True,                    # answer every RX write with a TX notification of the same bytes
    'responses': [],                 # [{"match": "hexprefix", "reply": ["hex", ...]}] checked before echo
    'reply_delay_ms': 20,
    'stream_interval_ms': 0,         # >0: periodic TX notifications while notifying
    'stream_payload': 'a55a',        # hex; a 1-byte counter is appended
    'connect_fail': [],              # addresses whose Connect() fails with org.bluez.Error.Failed
    'never_resolve': [],             # addresses that connect but never set ServicesResolved
    'tx_cccd': True,                 # False: TX has no 0x2902 GattDescriptor1 (Qt then drops notifications)
    'devices': [
        {'address': 'C0:FF:EE:00:00:01', 'name': 'NUS-Mock-1', 'rssi': -52,
         'manufacturer_id': 0x0059, 'manufacturer_data': '0102030405', 'nus': True,
         'address_type': 'random', 'advertise_uuids': [NUS_SERVICE]},
        {'address': 'C0:FF:EE:00:00:02', 'name': 'Other-Beacon', 'rssi': -80,
         'manufacturer_id': 0x004C, 'manufacturer_data': '0215aabbccdd', 'nus': False,
         'address_type': 'random', 'advertise_uuids': []},
    ],
}

CFG = {}
STATE = {'timers': [], 'adv_timer': None, 'remove_timer': None, 'adv_count': 0}


def _cfg(key):
    return CFG.get(key, DEFAULTS[key])


def _later(ms, fn, *args):
    def cb():
        fn(*args)
        return False
    return GLib.timeout_add(max(0, int(ms)), cb)


def _bytes(hexstr):
    return dbus.Array([dbus.Byte(b) for b in bytes.fromhex(hexstr)], signature='y', variant_level=1)


def _ay(data):
    return dbus.Array([dbus.Byte(b) for b in bytes(data)], signature='y', variant_level=1)


def _emit_changed(obj, iface, changed):
    for k, v in changed.items():
        obj.props[iface][k] = v
    obj.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as',
                   [iface, dbus.Dictionary(changed, signature='sv'), dbus.Array([], signature='s')])


def _manager():
    # mockobject.objects['/'] is only registered after load() returns
    return STATE['manager']


def _adapter_path():
    return '/org/bluez/hci0'


def _dev_path(address):
    return _adapter_path() + '/dev_' + address.replace(':', '_').upper()


def _err(name, msg):
    return dbus.exceptions.DBusException(msg, name='org.bluez.Error.' + name)


# ---------------------------------------------------------------- adapter

def _adapter_props():
    return {
        'Address': dbus.String(_cfg('adapter_address'), variant_level=1),
        'AddressType': dbus.String('public', variant_level=1),
        'Name': dbus.String(_cfg('adapter_name'), variant_level=1),
        'Alias': dbus.String(_cfg('adapter_name'), variant_level=1),
        'Class': dbus.UInt32(0x0c010c, variant_level=1),
        'Powered': dbus.Boolean(bool(_cfg('powered')), variant_level=1),
        'Discoverable': dbus.Boolean(False, variant_level=1),
        'DiscoverableTimeout': dbus.UInt32(180, variant_level=1),
        'Pairable': dbus.Boolean(True, variant_level=1),
        'PairableTimeout': dbus.UInt32(0, variant_level=1),
        'Discovering': dbus.Boolean(False, variant_level=1),
        'UUIDs': dbus.Array(['00001800-0000-1000-8000-00805f9b34fb',
                             '00001801-0000-1000-8000-00805f9b34fb'], signature='s', variant_level=1),
        'Modalias': dbus.String('usb:v1D6Bp0246d0542', variant_level=1),
        'Roles': dbus.Array(['central', 'peripheral'], signature='s', variant_level=1),
    }


def SetDiscoveryFilter(adapter, flt):
    adapter.discovery_filter = dict(flt)


def GetDiscoveryFilters(adapter):
    return ['UUIDs', 'RSSI', 'Pathloss', 'Transport', 'DuplicateData', 'Discoverable', 'Pattern']


def StartDiscovery(adapter):
    if not adapter.props[ADAPTER_IFACE]['Powered']:
        raise _err('NotReady', 'Resource Not Ready')
    if adapter.props[ADAPTER_IFACE]['Discovering']:
        raise _err('InProgress', 'Operation already in progress')
    if STATE['remove_timer']:
        GLib.source_remove(STATE['remove_timer'])
        STATE['remove_timer'] = None
    _emit_changed(adapter, ADAPTER_IFACE, {'Discovering': dbus.Boolean(True, variant_level=1)})
    if _cfg('discovery_mode') == 'on_start':
        _later(_cfg('appear_delay_ms'), _appear_all)
    if _cfg('adv_interval_ms') > 0 and STATE['adv_timer'] is None:
        STATE['adv_timer'] = GLib.timeout_add(int(_cfg('adv_interval_ms')), _advertise_tick)


def StopDiscovery(adapter):
    if not adapter.props[ADAPTER_IFACE]['Discovering']:
        raise _err('Failed', 'No discovery started')
    if STATE['adv_timer']:
        GLib.source_remove(STATE['adv_timer'])
        STATE['adv_timer'] = None
    _emit_changed(adapter, ADAPTER_IFACE, {'Discovering': dbus.Boolean(False, variant_level=1)})
    if _cfg('temporary_timeout_ms') > 0:
        STATE['remove_timer'] = _later(_cfg('temporary_timeout_ms'), _remove_temporary)


def RemoveDevice(adapter, path):
    if path not in mockobject.objects:
        raise _err('DoesNotExist', 'Does Not Exist')
    _remove_device(str(path))


def _remove_temporary():
    STATE['remove_timer'] = None
    for d in list(CFG_DEVICES.values()):
        path = _dev_path(d['address'])
        if path in mockobject.objects and not mockobject.objects[path].props[DEVICE_IFACE]['Connected']:
            _remove_device(path)


def _remove_device(path):
    dev = mockobject.objects[path]
    if dev.props[DEVICE_IFACE]['Connected']:
        _drop_link(dev)
    _manager().RemoveObject(path)
    _manager().EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesRemoved', 'oas',
                          [dbus.ObjectPath(path), [DEVICE_IFACE]])


# ---------------------------------------------------------------- devices

CFG_DEVICES = {}   # address -> config dict


def _device_props(d):
    mfr = dbus.Dictionary({}, signature='qv', variant_level=1)
    if d.get('manufacturer_id') is not None:
        mfr = dbus.Dictionary({dbus.UInt16(int(d['manufacturer_id'])): _bytes(d.get('manufacturer_data', ''))},
                              signature='qv', variant_level=1)
    props = {
        'Address': dbus.String(d['address'], variant_level=1),
        'AddressType': dbus.String(d.get('address_type', 'random'), variant_level=1),
        'Alias': dbus.String(d.get('name') or d['address'].replace(':', '-'), variant_level=1),
        'Paired': dbus.Boolean(False, variant_level=1),
        'Bonded': dbus.Boolean(False, variant_level=1),
        'Trusted': dbus.Boolean(False, variant_level=1),
        'Blocked': dbus.Boolean(False, variant_level=1),
        'LegacyPairing': dbus.Boolean(False, variant_level=1),
        'Connected': dbus.Boolean(False, variant_level=1),
        'ServicesResolved': dbus.Boolean(False, variant_level=1),
        'Adapter': dbus.ObjectPath(_adapter_path(), variant_level=1),
        'RSSI': dbus.Int16(int(d.get('rssi', -60)), variant_level=1),
        'UUIDs': dbus.Array(d.get('advertise_uuids', []), signature='s', variant_level=1),
        'ManufacturerData': mfr,
        'ServiceData': dbus.Dictionary({}, signature='sv', variant_level=1),
        'AdvertisingFlags': dbus.Array([dbus.Byte(0x06)], signature='y', variant_level=1),
    }
    if d.get('name'):   # real BlueZ has no Name property when nothing was advertised
        props['Name'] = dbus.String(d['name'], variant_level=1)
    if d.get('tx_power') is not None:
        props['TxPower'] = dbus.Int16(int(d['tx_power']), variant_level=1)
    return props


def _appear(d):
    path = _dev_path(d['address'])
    if path in mockobject.objects:
        return
    props = _device_props(d)
    _manager().AddObject(path, DEVICE_IFACE, props, [
        ('Connect', '', '', Connect),
        ('Disconnect', '', '', Disconnect),
        ('ConnectProfile', 's', '', ''),
        ('DisconnectProfile', 's', '', ''),
        ('Pair', '', '', ''),
        ('CancelPairing', '', '', ''),
    ])
    dev = mockobject.objects[path]
    dev.address = d['address']
    dev.gatt_paths = []
    _manager().EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesAdded', 'oa{sa{sv}}',
                          [dbus.ObjectPath(path), {DEVICE_IFACE: props}])


def _appear_all():
    adapter = mockobject.objects.get(_adapter_path())
    if adapter is None or not adapter.props[ADAPTER_IFACE]['Discovering']:
        return
    for d in CFG_DEVICES.values():
        _appear(d)


def _advertise_tick():
    STATE['adv_count'] += 1
    n = STATE['adv_count']
    for d in CFG_DEVICES.values():
        path = _dev_path(d['address'])
        dev = mockobject.objects.get(path)
        if dev is None or dev.props[DEVICE_IFACE]['Connected']:
            continue
        changed = {'RSSI': dbus.Int16(int(d.get('rssi', -60)) - (n % 3), variant_level=1)}
        if _cfg('mfr_data_changes') and d.get('manufacturer_id') is not None:
            data = bytearray(bytes.fromhex(d.get('manufacturer_data', '')) or b'\0')
            data[-1] = (data[-1] + n) & 0xff
            changed['ManufacturerData'] = dbus.Dictionary(
                {dbus.UInt16(int(d['manufacturer_id'])): _ay(data)}, signature='qv', variant_level=1)
        _emit_changed(dev, DEVICE_IFACE, changed)
    return True


def Connect(dev):
    adapter = mockobject.objects[_adapter_path()]
    if not adapter.props[ADAPTER_IFACE]['Powered']:
        raise _err('NotReady', 'Resource Not Ready')
    if dev.props[DEVICE_IFACE]['Connected']:
        raise _err('AlreadyConnected', 'Already Connected')
    if dev.address in _cfg('connect_fail'):
        raise _err('Failed', 'le-connection-abort-by-local')
    _later(_cfg('connect_delay_ms'), _link_up, dev)


def _link_up(dev):
    _emit_changed(dev, DEVICE_IFACE, {'Connected': dbus.Boolean(True, variant_level=1)})
    if dev.address not in _cfg('never_resolve'):
        _later(_cfg('resolve_delay_ms'), _resolve, dev)


def _resolve(dev):
    if not dev.props[DEVICE_IFACE]['Connected']:
        return
    d = CFG_DEVICES[dev.address]
    uuids = [GATT_SERVICE]
    _export_gatt_service(dev, 0x0008, GATT_SERVICE,
                         [(0x0009, SERVICE_CHANGED, ['indicate'], True)])
    if d.get('nus'):
        _export_gatt_service(dev, 0x000c, NUS_SERVICE,
                             [(0x000d, NUS_RX, ['write-without-response', 'write'], False),
                              (0x000f, NUS_TX, ['notify'], bool(_cfg('tx_cccd')))])
        uuids.append(NUS_SERVICE)
    _emit_changed(dev, DEVICE_IFACE, {
        'UUIDs': dbus.Array(sorted(set(uuids) | set(d.get('advertise_uuids', []))), signature='s', variant_level=1),
        'ServicesResolved': dbus.Boolean(True, variant_level=1)})


def _drop_link(dev):
    for path in reversed(dev.gatt_paths):
        obj = mockobject.objects.get(path)
        if obj is None:
            continue
        if getattr(obj, 'stream_timer', None):
            GLib.source_remove(obj.stream_timer)
            obj.stream_timer = None
        ifaces = list(obj.props.keys())
        _manager().RemoveObject(path)
        _manager().EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesRemoved', 'oas',
                              [dbus.ObjectPath(path), ifaces])
    dev.gatt_paths = []
    _emit_changed(dev, DEVICE_IFACE, {'ServicesResolved': dbus.Boolean(False, variant_level=1)})
    _emit_changed(dev, DEVICE_IFACE, {'Connected': dbus.Boolean(False, variant_level=1)})


def Disconnect(dev):
    if not dev.props[DEVICE_IFACE]['Connected']:
        return   # BlueZ returns success here too
    _drop_link(dev)


# ---------------------------------------------------------------- GATT

def _export(path, iface, props, methods, dev):
    _manager().AddObject(path, iface, props, methods)
    dev.gatt_paths.append(path)
    _manager().EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesAdded', 'oa{sa{sv}}',
                          [dbus.ObjectPath(path), {iface: props}])
    return mockobject.objects[path]


def _export_gatt_service(dev, handle, uuid, chars):
    spath = f'{dev.path}/service{handle:04x}'
    _export(spath, SERVICE_IFACE, {
        'UUID': dbus.String(uuid, variant_level=1),
        'Device': dbus.ObjectPath(dev.path, variant_level=1),
        'Primary': dbus.Boolean(True, variant_level=1),
        'Includes': dbus.Array([], signature='o', variant_level=1),
        'Handle': dbus.UInt16(handle, variant_level=1),
    }, [], dev)
    for chandle, cuuid, flags, with_cccd in chars:
        cpath = f'{spath}/char{chandle:04x}'
        props = {
            'UUID': dbus.String(cuuid, variant_level=1),
            'Service': dbus.ObjectPath(spath, variant_level=1),
            'Value': dbus.Array([], signature='y', variant_level=1),
            'Flags': dbus.Array(flags, signature='s', variant_level=1),
            'Handle': dbus.UInt16(chandle + 1, variant_level=1),
            'MTU': dbus.UInt16(int(_cfg('mtu')), variant_level=1),
        }
        if 'notify' in flags or 'indicate' in flags:
            props['Notifying'] = dbus.Boolean(False, variant_level=1)
            props['NotifyAcquired'] = dbus.Boolean(False, variant_level=1)
        if 'write-without-response' in flags:
            props['WriteAcquired'] = dbus.Boolean(False, variant_level=1)
        ch = _export(cpath, CHRC_IFACE, props, [
            ('ReadValue', 'a{sv}', 'ay', ChrcReadValue),
            ('WriteValue', 'aya{sv}', '', ChrcWriteValue),
            ('StartNotify', '', '', ChrcStartNotify),
            ('StopNotify', '', '', ChrcStopNotify),
        ], dev)
        ch.device = dev
        ch.uuid = cuuid
        ch.flags = flags
        ch.writes = []
        ch.stream_timer = None
        if with_cccd:
            dpath = f'{cpath}/desc{chandle + 2:04x}'
            desc = _export(dpath, DESC_IFACE, {
                'UUID': dbus.String(CCCD, variant_level=1),
                'Characteristic': dbus.ObjectPath(cpath, variant_level=1),
                'Value': dbus.Array([], signature='y', variant_level=1),
                'Handle': dbus.UInt16(chandle + 2, variant_level=1),
            }, [
                ('ReadValue', 'a{sv}', 'ay', DescReadValue),
                ('WriteValue', 'aya{sv}', '', DescWriteValue),
            ], dev)
            desc.chrc = ch


def _check_connected(obj):
    dev = obj.device if hasattr(obj, 'device') else obj.chrc.device
    if not dev.props[DEVICE_IFACE]['Connected']:
        raise _err('Failed', 'Not connected')


def ChrcReadValue(ch, options):
    _check_connected(ch)
    if 'read' not in ch.flags:
        raise _err('NotPermitted', 'Read not permitted')
    value = bytes(ch.props[CHRC_IFACE]['Value'])
    off = int(options.get('offset', 0))
    return dbus.Array([dbus.Byte(b) for b in value[off:]], signature='y')


def ChrcWriteValue(ch, value, options):
    _check_connected(ch)
    wtype = str(options.get('type', ''))
    data = bytes(value)
    mtu = int(_cfg('mtu'))
    if wtype == '':   # BlueZ default: request if 'write' is supported, else command
        wtype = 'request' if 'write' in ch.flags else 'command'
    if wtype == 'request':
        if 'write' not in ch.flags:
            raise _err('NotSupported', 'Operation is not supported')
        # BlueZ would use a long (prepare/execute) write when data > mtu-3
    elif wtype == 'command':
        if 'write-without-response' not in ch.flags:
            raise _err('NotSupported', 'Operation is not supported')
        if len(data) > mtu - 3:
            raise _err('Failed', f'Failed to initiate write (len {len(data)} > MTU-3 {mtu - 3})')
    else:
        raise _err('InvalidArguments', 'Invalid arguments in method call')
    ch.writes.append((time.time(), wtype, data))
    ch.props[CHRC_IFACE]['Value'] = _ay(data)
    if ch.uuid == NUS_RX:
        _respond(ch.device, data)


def _tx_of(dev):
    for path in dev.gatt_paths:
        obj = mockobject.objects.get(path)
        if obj is not None and getattr(obj, 'uuid', None) == NUS_TX:
            return obj
    return None


def _rx_of(dev):
    for path in dev.gatt_paths:
        obj = mockobject.objects.get(path)
        if obj is not None and getattr(obj, 'uuid', None) == NUS_RX:
            return obj
    return None


def _notify(tx, data):
    if tx is None or not tx.props[CHRC_IFACE]['Notifying']:
        return False
    _emit_changed(tx, CHRC_IFACE, {'Value': _ay(data)})
    return True


def _respond(dev, data):
    replies = None
    for rule in _cfg('responses'):
        if data.hex().startswith(rule['match'].lower()):
            replies = [bytes.fromhex(r) for r in rule['reply']]
            break
    if replies is None and _cfg('echo'):
        replies = [data]
    for i, r in enumerate(replies or []):
        _later(_cfg('reply_delay_ms') * (i + 1), lambda r=r: _notify(_tx_of(dev), r))


def ChrcStartNotify(ch):
    _check_connected(ch)
    if 'notify' not in ch.flags and 'indicate' not in ch.flags:
        raise _err('NotSupported', 'Operation is not supported')
    if ch.props[CHRC_IFACE]['Notifying']:
        return
    _emit_changed(ch, CHRC_IFACE, {'Notifying': dbus.Boolean(True, variant_level=1)})
    if ch.uuid == NUS_TX and _cfg('stream_interval_ms') > 0:
        ch.stream_n = 0

        def tick():
            ch.stream_n = (ch.stream_n + 1) & 0xff
            return _notify(ch, bytes.fromhex(_cfg('stream_payload')) + bytes([ch.stream_n]))
        ch.stream_timer = GLib.timeout_add(int(_cfg('stream_interval_ms')), tick)


def ChrcStopNotify(ch):
    _check_connected(ch)
    if not ch.props[CHRC_IFACE]['Notifying']:
        return
    if ch.stream_timer:
        GLib.source_remove(ch.stream_timer)
        ch.stream_timer = None
    _emit_changed(ch, CHRC_IFACE, {'Notifying': dbus.Boolean(False, variant_level=1)})


def DescReadValue(desc, options):
    _check_connected(desc)
    on = bool(desc.chrc.props[CHRC_IFACE].get('Notifying', False))
    val = bytes([0x01 if 'notify' in desc.chrc.flags else 0x02, 0x00]) if on else b'\x00\x00'
    desc.props[DESC_IFACE]['Value'] = _ay(val)
    return dbus.Array([dbus.Byte(b) for b in val], signature='y')


def DescWriteValue(desc, value, options):
    # BlueZ: "Don't allow writing to Client Characteristic Configuration descriptors.
    # We achieve this through the StartNotify and StopNotify methods"
    raise _err('NotPermitted', 'Write not permitted')


# ---------------------------------------------------------------- control API on "/"

def _device_by_address(address):
    path = _dev_path(str(address))
    if path not in mockobject.objects:
        raise dbus.exceptions.DBusException('no such device ' + path, name=MOCK_IFACE + '.NoSuchDevice')
    return mockobject.objects[path]


@dbus.service.method(MOCK_IFACE, in_signature='say', out_signature='')
def Notify(_self, address, value):
    dev = _device_by_address(address)
    if not _notify(_tx_of(dev), bytes(value)):
        raise dbus.exceptions.DBusException('TX not notifying', name=MOCK_IFACE + '.NotNotifying')


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='a(dsay)')
def GetWrites(_self, address):
    rx = _rx_of(_device_by_address(address))
    if rx is None:
        return dbus.Array([], signature='(dsay)')
    return dbus.Array([dbus.Struct((t, w, dbus.Array(list(v), signature='y'))) for t, w, v in rx.writes],
                      signature='(dsay)')


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def SimulateDisconnect(_self, address):
    dev = _device_by_address(address)
    if dev.props[DEVICE_IFACE]['Connected']:
        _drop_link(dev)


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def Vanish(_self, address):
    CFG_DEVICES.pop(str(address), None)
    path = _dev_path(str(address))
    if path in mockobject.objects:
        _remove_device(path)


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='s')
def AddLeDevice(_self, device_json):
    d = json.loads(device_json)
    CFG_DEVICES[d['address']] = d
    _appear(d)
    return _dev_path(d['address'])


# ---------------------------------------------------------------- load

def load(mock, parameters):
    STATE['manager'] = mock
    CFG.clear()
    CFG.update(parameters or {})
    unknown = set(CFG) - set(DEFAULTS)
    if unknown:
        raise ValueError(f'unknown parameters: {sorted(unknown)}')
    bluez5.load(mock, parameters)      # /org/bluez AgentManager1 + ProfileManager1

    CFG_DEVICES.clear()
    for d in _cfg('devices'):
        CFG_DEVICES[d['address']] = d
    if not _cfg('adapter_present'):
        return

    props = _adapter_props()
    mock.AddObject(_adapter_path(), ADAPTER_IFACE, props, [
        ('StartDiscovery', '', '', StartDiscovery),
        ('StopDiscovery', '', '', StopDiscovery),
        ('SetDiscoveryFilter', 'a{sv}', '', SetDiscoveryFilter),
        ('GetDiscoveryFilters', '', 'as', GetDiscoveryFilters),
        ('RemoveDevice', 'o', '', RemoveDevice),
    ])
    mock.EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesAdded', 'oa{sa{sv}}',
                    [dbus.ObjectPath(_adapter_path()), {ADAPTER_IFACE: props}])

    if _cfg('discovery_mode') == 'preloaded':
        for d in CFG_DEVICES.values():
            _appear(d)
