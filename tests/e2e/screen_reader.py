"""A real screen reader in an end-to-end session: Orca on the session's accessibility bus, its
speech going through speech-dispatcher to an output module that writes each utterance to a file
instead of a sound device (sd_generic; audio through ALSA's null device).

    reader = ScreenReader(session)      # after session.start_session_bus()
    reader.start()                      # Orca running, its first words spoken
    mark = reader.mark()
    ... keys ...
    reader.wait_for("旺旺名称", since=mark)
    reader.spoken(since=mark)           # the utterances since the mark

Needs orca, speech-dispatcher and python3-pyatspi (at-spi2-core). Everything it starts runs
under the session's runtime folder, so the session stops it.
"""

import os
import shutil
import time

import velbrook_e2e as e2e

# Languages the recording module may be asked for: each passes UTF-8 through unchanged.
_LANGUAGES = ("en", "en-us", "en-US", "zh", "zh-cn", "zh-CN", "C", "c")


def available():
    return bool(shutil.which("orca") and shutil.which("speech-dispatcher") and
                os.path.exists("/usr/lib/speech-dispatcher-modules/sd_generic"))


class ScreenReader:
    def __init__(self, session):
        self.session = session
        self.record = session.path("spoken.txt")
        self.proc = None

    def _configure(self):
        env = self.session.env
        config = os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher")
        os.makedirs(os.path.join(config, "modules"), exist_ok=True)
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            f.write('Timeout 600\n'
                    'AudioOutputMethod "alsa"\n'
                    'AudioALSADevice "null"\n'
                    'AddModule "record" "sd_generic" "record.conf"\n'
                    'DefaultModule "record"\n'
                    'DefaultLanguage "en"\n')
        # One utterance a line, as the module hands it over.
        with open(os.path.join(config, "modules", "record.conf"), "w") as f:
            f.write(f'GenericExecuteSynth "printf \'%s\\\\n\' \\\'$DATA\\\' >> {self.record}"\n')
            for lang in _LANGUAGES:
                f.write(f'GenericLanguage "{lang}" "{lang}" "utf-8"\n')
            f.write('AddVoice "en" "MALE1" "record"\nDefaultVoice "record"\n')
        open(self.record, "w").close()
        # Orca's own settings: its defaults, kept in the session's home; no braille display.
        prefs = os.path.join(env["XDG_DATA_HOME"], "orca")
        os.makedirs(prefs, exist_ok=True)
        return prefs

    def start(self, timeout=40):
        prefs = self._configure()
        self.proc = self.session._spawn(
            ["orca", "--replace", "--user-prefs", prefs, "--disable", "braille", "--disable", "braille-monitor",
             "--debug-file", self.session.path("orca-debug.out")], "orca")
        self.wait_for("Screen reader on", timeout=timeout)

    def lines(self):
        try:
            with open(self.record, encoding="utf-8", errors="replace") as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def mark(self):
        return len(self.lines())

    def spoken(self, since=0):
        return self.lines()[since:]

    def text(self, since=0):
        return " | ".join(self.spoken(since))

    def wait_for(self, words, since=0, timeout=20):
        """Waits until an utterance since the mark holds words (a string, or each of a tuple
        in one utterance); returns that utterance."""
        wanted = (words,) if isinstance(words, str) else tuple(words)

        def heard():
            for line in self.spoken(since):
                if all(w in line for w in wanted):
                    return line
            return None

        try:
            return e2e.wait_until(heard, f"the screen reader to say {wanted!r}", timeout)
        except e2e.E2EError as error:
            raise e2e.E2EError(f"{error}; it said: {self.text(since)!r}") from None

    def quiet(self, settle=0.8, timeout=10):
        """Waits until nothing new was said for settle seconds."""
        deadline = time.monotonic() + timeout
        count, since = self.mark(), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.1)
            now = self.mark()
            if now != count:
                count, since = now, time.monotonic()
            elif time.monotonic() - since >= settle:
                return
