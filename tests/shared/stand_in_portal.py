#!/usr/bin/python3
"""A stand-in for the desktop portal (xdg-desktop-portal) on a private session bus, for tests only.

It owns org.freedesktop.portal.Desktop and speaks the documented interfaces the program uses: the host Registry,
GlobalShortcuts, RemoteDesktop and Clipboard, with Request and Session objects and their signals. Every call is
written to standard output as one JSON line ({"call": name, "args": [...]}) and so is every event of note
({"event": ...}); commands arrive on standard input, one per line:

  press ID / release ID       the desktop's Activated / Deactivated for a shortcut id
  change ID TRIGGER           the user gave the shortcut another trigger in the desktop (ShortcutsChanged)
  copy TEXT                   another application copies TEXT
  refuse WHAT / grant WHAT    WHAT: bind | remote-desktop (the user dismisses / accepts the desktop's dialog)
  expire-tokens               every restore token handed out so far stops working

Options: --desktop gnome (Activated repeated every 33 ms while held, millisecond timestamps) or kde (one
Activated, timestamp 0); --bind-trigger ID=TEXT (the desktop binds TEXT instead of the preferred trigger);
--without INTERFACE (registry, global-shortcuts, remote-desktop, clipboard); --bind-without-shortcuts (the
BindShortcuts answer leaves the shortcuts out); --wayland (the keysyms are typed with wtype and the clipboard is
the compositor's, through wl-copy and wl-paste, so that the text lands in a real Wayland window).
"""

import argparse
import json
import os
import subprocess
import sys

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.portal.Desktop'
PATH = '/org/freedesktop/portal/desktop'
REQUEST = 'org.freedesktop.portal.Request'
SESSION = 'org.freedesktop.portal.Session'
REGISTRY = 'org.freedesktop.host.portal.Registry'
SHORTCUTS = 'org.freedesktop.portal.GlobalShortcuts'
REMOTE = 'org.freedesktop.portal.RemoteDesktop'
CLIPBOARD = 'org.freedesktop.portal.Clipboard'
INTERFACE_NAMES = {'registry': REGISTRY, 'global-shortcuts': SHORTCUTS, 'remote-desktop': REMOTE,
                   'clipboard': CLIPBOARD}
VERSIONS = {REGISTRY: 1, SHORTCUTS: 2, REMOTE: 2, CLIPBOARD: 1}
TEXT_TYPES = ('text/plain;charset=utf-8', 'text/plain', 'UTF8_STRING')
MODIFIER_KEYSYMS = {0xffe3: 'ctrl', 0xffe4: 'ctrl', 0xffe1: 'shift', 0xffe2: 'shift', 0xffe9: 'alt',
                    0xffea: 'alt', 0xffeb: 'logo', 0xffec: 'logo'}
KEY_NAMES = {0x76: 'v', 0x56: 'v', 0xff63: 'Insert'}
GNOME_REPEAT_MS = 33


def plain(value):
    """D-Bus values as JSON."""
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, str)):
        return str(value)
    if isinstance(value, (int, float)):
        return value
    return str(value)


def say(record):
    sys.stdout.write(json.dumps(record, ensure_ascii=False) + '\n')
    sys.stdout.flush()


def failure(name, text):
    return dbus.exceptions.DBusException(text, name=name)


def human_trigger(preferred):
    """What a desktop shows for a trigger such as CTRL+SHIFT+space: Ctrl+Shift+Space."""
    words = {'CTRL': 'Ctrl', 'SHIFT': 'Shift', 'ALT': 'Alt', 'LOGO': 'Super', 'space': 'Space'}
    return '+'.join(words.get(part, part.upper() if len(part) == 1 else part) for part in preferred.split('+'))


class Session(dbus.service.Object):
    def __init__(self, portal, path, owner, kind):
        super().__init__(portal.bus, path)
        self.portal = portal
        self.path = path
        self.owner = owner
        self.kind = kind
        self.shortcuts = {}
        self.devices = 0
        self.clipboard_requested = False
        self.started = False
        self.restore_token = ''
        self.persist_mode = 0
        self.held = {}
        self.pending_writes = {}

    @dbus.service.method(SESSION, in_signature='', out_signature='')
    def Close(self):
        say({'call': 'Session.Close', 'args': [self.path]})
        self.portal.sessions.pop(self.path, None)
        for timer in self.held.values():
            GLib.source_remove(timer)
        self.held.clear()
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, options):
        super().__init__(bus, PATH)
        self.bus = bus
        self.options = options
        self.missing = {INTERFACE_NAMES[name] for name in options.without}
        self.bind_triggers = dict(item.split('=', 1) for item in options.bind_trigger)
        self.refusing = set()
        self.sessions = {}
        self.callers = set()
        self.registered = {}
        self.valid_tokens = set()
        self.token_count = 0
        self.serial = 0
        self.clipboard = None
        self.held_modifiers = []

    # ---- plumbing

    def offer(self, interface, sender, method):
        if interface in self.missing:
            raise failure('org.freedesktop.DBus.Error.UnknownMethod', f'No such method {method}')
        self.callers.add(sender)

    def record(self, method, *args):
        say({'call': method, 'args': [plain(a) for a in args]})

    def request_path(self, sender, options):
        token = str(options.get('handle_token', 'request%d' % len(self.sessions)))
        return '%s/request/%s/%s' % (PATH, sender[1:].replace('.', '_'), token)

    def respond(self, sender, request_path, code, results=None):
        def send():
            message = dbus.lowlevel.SignalMessage(request_path, REQUEST, 'Response')
            message.set_destination(sender)
            message.append(dbus.UInt32(code), dbus.Dictionary(results or {}, signature='sv'), signature='ua{sv}')
            self.bus.send_message(message)
            return False
        GLib.idle_add(send)
        return dbus.ObjectPath(request_path)

    def signal(self, interface, name, destination, signature, *values):
        message = dbus.lowlevel.SignalMessage(PATH, interface, name)
        message.set_destination(destination)
        message.append(*values, signature=signature)
        self.bus.send_message(message)

    def new_session(self, sender, options, kind):
        token = str(options.get('session_handle_token', 'session%d' % len(self.sessions)))
        path = '%s/session/%s/%s' % (PATH, sender[1:].replace('.', '_'), token)
        self.sessions[path] = Session(self, path, sender, kind)
        return path

    def session(self, path, sender, kind):
        found = self.sessions.get(str(path))
        if found is None or found.owner != sender or found.kind != kind:
            raise failure('org.freedesktop.portal.Error.InvalidArgument', 'Invalid session')
        return found

    # ---- properties

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        if interface in self.missing or interface not in VERSIONS:
            raise failure('org.freedesktop.DBus.Error.UnknownInterface', f'No such interface {interface}')
        if name == 'version':
            return dbus.UInt32(VERSIONS[interface])
        if interface == REMOTE and name == 'AvailableDeviceTypes':
            return dbus.UInt32(7)
        raise failure('org.freedesktop.DBus.Error.UnknownProperty', f'No such property {name}')

    # ---- host registry

    @dbus.service.method(REGISTRY, in_signature='sa{sv}', out_signature='', sender_keyword='sender')
    def Register(self, app_id, options, sender=None):
        if REGISTRY in self.missing:
            raise failure('org.freedesktop.DBus.Error.UnknownMethod', 'No such method Register')
        self.record('Registry.Register', app_id, options)
        if sender in self.callers or sender in self.registered:
            raise failure('org.freedesktop.portal.Error.Failed', 'Connection already associated with an app id')
        self.registered[sender] = str(app_id)

    # ---- global shortcuts

    # CreateSession of both portals is served by CreateSessionRouter below.

    @dbus.service.method(SHORTCUTS, in_signature='oa(sa{sv})sa{sv}', out_signature='o', sender_keyword='sender')
    def BindShortcuts(self, session_handle, shortcuts, parent_window, options, sender=None):
        self.offer(SHORTCUTS, sender, 'BindShortcuts')
        self.record('GlobalShortcuts.BindShortcuts', session_handle, shortcuts, parent_window, options)
        session = self.session(session_handle, sender, 'shortcuts')
        path = self.request_path(sender, options)
        if 'bind' in self.refusing:
            return self.respond(sender, path, 1)
        session.shortcuts = {}
        for shortcut_id, properties in shortcuts:
            trigger = self.bind_triggers.get(str(shortcut_id))
            if trigger is None:
                trigger = human_trigger(str(properties.get('preferred_trigger', '')))
            session.shortcuts[str(shortcut_id)] = {'description': str(properties.get('description', '')),
                                                   'trigger_description': trigger}
        if self.options.bind_without_shortcuts:
            return self.respond(sender, path, 0, {})
        return self.respond(sender, path, 0, {'shortcuts': self.shortcut_list(session)})

    @dbus.service.method(SHORTCUTS, in_signature='oa{sv}', out_signature='o', sender_keyword='sender')
    def ListShortcuts(self, session_handle, options, sender=None):
        self.offer(SHORTCUTS, sender, 'ListShortcuts')
        self.record('GlobalShortcuts.ListShortcuts', session_handle, options)
        session = self.session(session_handle, sender, 'shortcuts')
        return self.respond(sender, self.request_path(sender, options), 0,
                            {'shortcuts': self.shortcut_list(session)})

    def shortcut_list(self, session):
        return dbus.Array([dbus.Struct((shortcut_id, dbus.Dictionary(props, signature='sv')), signature='sa{sv}')
                           for shortcut_id, props in session.shortcuts.items()], signature='(sa{sv})')

    def shortcut_session(self):
        found = [s for s in self.sessions.values() if s.kind == 'shortcuts' and s.shortcuts]
        return found[-1] if found else None

    def press(self, shortcut_id):
        session = self.shortcut_session()
        if session is None or shortcut_id not in session.shortcuts:
            say({'event': 'no-such-shortcut', 'id': shortcut_id})
            return
        kde = self.options.desktop == 'kde'
        sent = [0]

        def activate():
            stamp = 0 if kde else GLib.get_monotonic_time() // 1000
            self.signal(SHORTCUTS, 'Activated', session.owner, 'osta{sv}', dbus.ObjectPath(session.path),
                        shortcut_id, dbus.UInt64(stamp), dbus.Dictionary({}, signature='sv'))
            sent[0] += 1
            say({'event': 'activated', 'id': shortcut_id, 'activations': sent[0]})
            return True
        activate()
        if not kde and shortcut_id not in session.held:
            session.held[shortcut_id] = GLib.timeout_add(GNOME_REPEAT_MS, activate)

    def release(self, shortcut_id):
        session = self.shortcut_session()
        if session is None:
            return
        timer = session.held.pop(shortcut_id, None)
        if timer is not None:
            GLib.source_remove(timer)
        stamp = 0 if self.options.desktop == 'kde' else GLib.get_monotonic_time() // 1000
        self.signal(SHORTCUTS, 'Deactivated', session.owner, 'osta{sv}', dbus.ObjectPath(session.path),
                    shortcut_id, dbus.UInt64(stamp), dbus.Dictionary({}, signature='sv'))
        say({'event': 'deactivated', 'id': shortcut_id})

    def change(self, shortcut_id, trigger):
        session = self.shortcut_session()
        if session is None or shortcut_id not in session.shortcuts:
            return
        session.shortcuts[shortcut_id]['trigger_description'] = trigger
        self.signal(SHORTCUTS, 'ShortcutsChanged', session.owner, 'oa(sa{sv})', dbus.ObjectPath(session.path),
                    self.shortcut_list(session))
        say({'event': 'changed', 'id': shortcut_id, 'trigger': trigger})

    # ---- remote desktop

    @dbus.service.method(REMOTE, in_signature='oa{sv}', out_signature='o', sender_keyword='sender')
    def SelectDevices(self, session_handle, options, sender=None):
        self.offer(REMOTE, sender, 'SelectDevices')
        self.record('RemoteDesktop.SelectDevices', session_handle, options)
        session = self.session(session_handle, sender, 'remote')
        session.devices = int(options.get('types', 7))
        session.persist_mode = int(options.get('persist_mode', 0))
        session.restore_token = str(options.get('restore_token', ''))
        return self.respond(sender, self.request_path(sender, options), 0)

    @dbus.service.method(REMOTE, in_signature='osa{sv}', out_signature='o', sender_keyword='sender')
    def Start(self, session_handle, parent_window, options, sender=None):
        self.offer(REMOTE, sender, 'Start')
        self.record('RemoteDesktop.Start', session_handle, parent_window, options)
        session = self.session(session_handle, sender, 'remote')
        path = self.request_path(sender, options)
        restored = session.restore_token in self.valid_tokens
        # A restore token works once; a stale one brings the dialog back.
        self.valid_tokens.discard(session.restore_token)
        say({'event': 'remote-desktop-dialog', 'shown': not restored})
        if not restored and 'remote-desktop' in self.refusing:
            return self.respond(sender, path, 1)
        session.started = True
        results = {'devices': dbus.UInt32(session.devices & 1),
                   'clipboard_enabled': dbus.Boolean(session.clipboard_requested)}
        if session.persist_mode:
            self.token_count += 1
            token = 'restore-%d' % self.token_count
            self.valid_tokens.add(token)
            results['restore_token'] = token
        return self.respond(sender, path, 0, results)

    @dbus.service.method(REMOTE, in_signature='oa{sv}iu', out_signature='', sender_keyword='sender')
    def NotifyKeyboardKeysym(self, session_handle, options, keysym, state, sender=None):
        self.offer(REMOTE, sender, 'NotifyKeyboardKeysym')
        self.record('RemoteDesktop.NotifyKeyboardKeysym', session_handle, options, keysym, state)
        session = self.session(session_handle, sender, 'remote')
        if not session.started or not session.devices & 1:
            raise failure('org.freedesktop.portal.Error.NotAllowed', 'Session is not allowed to use the keyboard')
        if self.options.wayland:
            self.type_on_compositor(int(keysym), int(state))

    def type_on_compositor(self, keysym, state):
        modifier = MODIFIER_KEYSYMS.get(keysym)
        if modifier is not None:
            if state == 1:
                self.held_modifiers.append(modifier)
            elif modifier in self.held_modifiers:
                self.held_modifiers.remove(modifier)
            return
        if state != 1:
            return
        name = KEY_NAMES.get(keysym, chr(keysym) if keysym < 0x100 else 'U%04x' % keysym)
        command = ['wtype']
        for held in self.held_modifiers:
            command += ['-M', held]
        command += ['-k', name]
        for held in reversed(self.held_modifiers):
            command += ['-m', held]
        subprocess.run(command, check=False)
        say({'event': 'typed', 'command': command[1:]})

    # ---- clipboard

    @dbus.service.method(CLIPBOARD, in_signature='oa{sv}', out_signature='', sender_keyword='sender')
    def RequestClipboard(self, session_handle, options, sender=None):
        self.offer(CLIPBOARD, sender, 'RequestClipboard')
        self.record('Clipboard.RequestClipboard', session_handle, options)
        session = self.session(session_handle, sender, 'remote')
        if session.started:
            raise failure('org.freedesktop.portal.Error.Failed', 'Clipboard requested after the session started')
        session.clipboard_requested = True

    def clipboard_session(self, session_handle, sender):
        session = self.session(session_handle, sender, 'remote')
        if not (session.started and session.clipboard_requested):
            raise failure('org.freedesktop.portal.Error.NotAllowed', 'Clipboard not enabled for this session')
        return session

    @dbus.service.method(CLIPBOARD, in_signature='oa{sv}', out_signature='', sender_keyword='sender')
    def SetSelection(self, session_handle, options, sender=None):
        self.offer(CLIPBOARD, sender, 'SetSelection')
        self.record('Clipboard.SetSelection', session_handle, options)
        session = self.clipboard_session(session_handle, sender)
        offered = [str(t) for t in options.get('mime_types', [])]
        wanted = next((t for t in TEXT_TYPES if t in offered), None)
        if wanted is None:
            return
        # The compositor asks the owner for the data as soon as someone pastes; here that is at once.
        self.serial += 1
        serial = self.serial
        session.pending_writes[serial] = None
        GLib.idle_add(lambda: self.signal(CLIPBOARD, 'SelectionTransfer', session.owner, 'osu',
                                          dbus.ObjectPath(session.path), wanted, dbus.UInt32(serial)) and False)

    @dbus.service.method(CLIPBOARD, in_signature='ou', out_signature='h', sender_keyword='sender')
    def SelectionWrite(self, session_handle, serial, sender=None):
        self.offer(CLIPBOARD, sender, 'SelectionWrite')
        self.record('Clipboard.SelectionWrite', session_handle, serial)
        session = self.clipboard_session(session_handle, sender)
        if int(serial) not in session.pending_writes:
            raise failure('org.freedesktop.portal.Error.InvalidArgument', 'No such transfer')
        read_end, write_end = os.pipe()
        transfer = {'chunks': [], 'ended': False, 'success': None}
        session.pending_writes[int(serial)] = transfer

        def on_data(fd, condition):
            chunk = os.read(fd, 65536)
            if chunk:
                transfer['chunks'].append(chunk)
                return True
            os.close(fd)
            transfer['ended'] = True
            self.finish_transfer(transfer)
            return False
        GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, read_end, GLib.IO_IN | GLib.IO_HUP, on_data)
        handed = dbus.types.UnixFd(write_end)
        os.close(write_end)
        return handed

    @dbus.service.method(CLIPBOARD, in_signature='oub', out_signature='', sender_keyword='sender')
    def SelectionWriteDone(self, session_handle, serial, success, sender=None):
        self.offer(CLIPBOARD, sender, 'SelectionWriteDone')
        self.record('Clipboard.SelectionWriteDone', session_handle, serial, success)
        session = self.clipboard_session(session_handle, sender)
        transfer = session.pending_writes.pop(int(serial), None)
        if transfer is None:
            return
        transfer['success'] = bool(success)
        self.finish_transfer(transfer)

    def finish_transfer(self, transfer):
        """The data counts once the writer has both closed its end and said it succeeded."""
        if transfer['ended'] and transfer['success']:
            transfer['success'] = None
            self.set_clipboard(b''.join(transfer['chunks']).decode('utf-8', 'replace'))

    @dbus.service.method(CLIPBOARD, in_signature='os', out_signature='h', sender_keyword='sender')
    def SelectionRead(self, session_handle, mime_type, sender=None):
        self.offer(CLIPBOARD, sender, 'SelectionRead')
        self.record('Clipboard.SelectionRead', session_handle, mime_type)
        self.clipboard_session(session_handle, sender)
        text = self.current_clipboard()
        if text is None or str(mime_type) not in TEXT_TYPES:
            raise failure('org.freedesktop.portal.Error.Failed', 'The clipboard holds no such type')
        read_end, write_end = os.pipe()
        os.write(write_end, text.encode('utf-8'))
        os.close(write_end)
        handed = dbus.types.UnixFd(read_end)
        os.close(read_end)
        return handed

    def current_clipboard(self):
        if not self.options.wayland:
            return self.clipboard
        pasted = subprocess.run(['wl-paste', '-n', '-t', 'text/plain'], capture_output=True, check=False)
        return pasted.stdout.decode('utf-8', 'replace') if pasted.returncode == 0 else None

    def set_clipboard(self, text, by_session=True):
        self.clipboard = text
        if self.options.wayland:
            # wl-copy stays behind as the selection's owner until something else is copied.
            subprocess.run(['wl-copy', '--type', 'text/plain;charset=utf-8', '--', text], check=False)
        say({'event': 'clipboard', 'text': text, 'by_session': by_session})
        for session in list(self.sessions.values()):
            if session.kind == 'remote' and session.started and session.clipboard_requested:
                self.signal(CLIPBOARD, 'SelectionOwnerChanged', session.owner, 'oa{sv}',
                            dbus.ObjectPath(session.path),
                            dbus.Dictionary({'mime_types': dbus.Array(list(TEXT_TYPES), signature='s'),
                                             'session_is_owner': dbus.Boolean(by_session)}, signature='sv'))

    # ---- commands from the test

    def command(self, line):
        words = line.rstrip('\n').split(' ', 2)
        verb = words[0]
        if verb == 'press':
            self.press(words[1])
        elif verb == 'release':
            self.release(words[1])
        elif verb == 'change':
            self.change(words[1], words[2])
        elif verb == 'copy':
            self.set_clipboard(line.rstrip('\n').split(' ', 1)[1], by_session=False)
        elif verb == 'refuse':
            self.refusing.add(words[1])
        elif verb == 'grant':
            self.refusing.discard(words[1])
        elif verb == 'expire-tokens':
            self.valid_tokens.clear()
        say({'event': 'done', 'command': verb})


class CreateSessionRouter:
    """Both portals name their session method CreateSession; the message's interface tells which is meant."""

    def __init__(self, portal):
        self.portal = portal

    def __call__(self, connection, message):
        if message.get_type() != dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL or message.get_member() != 'CreateSession':
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        interface = message.get_interface()
        if message.get_path() != PATH or interface not in (SHORTCUTS, REMOTE):
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        sender = message.get_sender()
        portal = self.portal
        if interface in portal.missing:
            reply = dbus.lowlevel.ErrorMessage(message, 'org.freedesktop.DBus.Error.UnknownMethod',
                                               'No such method CreateSession')
        else:
            portal.callers.add(sender)
            options = message.get_args_list()[0]
            name = 'GlobalShortcuts.CreateSession' if interface == SHORTCUTS else 'RemoteDesktop.CreateSession'
            portal.record(name, options)
            session = portal.new_session(sender, options, 'shortcuts' if interface == SHORTCUTS else 'remote')
            handle = portal.respond(sender, portal.request_path(sender, options), 0, {'session_handle': session})
            reply = dbus.lowlevel.MethodReturnMessage(message)
            reply.append(handle, signature='o')
        connection.send_message(reply)
        return dbus.lowlevel.HANDLER_RESULT_HANDLED


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--desktop', choices=('gnome', 'kde'), default='gnome')
    parser.add_argument('--bind-trigger', action='append', default=[])
    parser.add_argument('--without', action='append', default=[], choices=sorted(INTERFACE_NAMES))
    parser.add_argument('--bind-without-shortcuts', action='store_true')
    parser.add_argument('--refuse', action='append', default=[], choices=('bind', 'remote-desktop'))
    parser.add_argument('--wayland', action='store_true')
    options = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, options)
    portal.refusing.update(options.refuse)
    bus.add_message_filter(CreateSessionRouter(portal))
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    loop = GLib.MainLoop()

    pending = [b'']

    def on_input(fd, condition):
        # Read what is there, not a line: a buffered reader would keep a second line from the watch.
        chunk = os.read(fd, 65536)
        if not chunk:
            loop.quit()
            return False
        pending[0] += chunk
        *lines, pending[0] = pending[0].split(b'\n')
        for line in lines:
            portal.command(line.decode('utf-8'))
        return True

    GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    say({'event': 'ready', 'name': str(name.get_name())})
    loop.run()


if __name__ == '__main__':
    main()
