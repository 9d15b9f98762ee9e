"""Real pixels: every screen of the flow (splash, menu, settings, the tutorial over the first game, four computers'
game-over panel, a game, the continue question after a restart) in English and Chinese, as the browser itself
captured the page, against the desktop program's screenshot of the same state (one dice seed for both)."""

import os
import tempfile
import unittest

import cdp
from page_driver import BrowserTest, PROGRAM
from compare_screens import PHONE_PIXELS, SCREENS, compare, shoot

# Mean absolute difference per colour channel (0..255), and the share of pixels with a channel off by more than
# 8. Measured: at most 0.06 and 0.01 % (both on the game's screen, mid-move).
MEAN_LIMIT = 1.0
OFF_BY_8_LIMIT = 0.5  # per cent


class ScreensTest(BrowserTest):
    def test_each_screen_looks_like_the_desktops(self):
        judge = self.browser.new_page(phone=False)
        for language in ("en", "zh"):
            # One folder, written over by every run: the pictures stay to be looked at when a screen differs.
            out = os.path.join(tempfile.gettempdir(), "ludo-web-screens")
            os.makedirs(out, exist_ok=True)
            pictures = shoot(PROGRAM, self.base, self.browser, language, out=out)
            self.assertEqual(sorted(pictures), sorted(SCREENS))
            for name in SCREENS:
                with self.subTest(language=language, screen=name):
                    desktop, capture = pictures[name]["desktop"], pictures[name]["capture"]
                    self.assertEqual(cdp.png_size(capture), PHONE_PIXELS, "the browser's capture of the phone")
                    self.assertEqual(cdp.png_size(desktop), PHONE_PIXELS)
                    figures = compare(judge, desktop, capture)
                    where = "see %s" % os.path.join(out, "%s-%s-*.png" % (language, name))
                    self.assertLessEqual(max(figures["mean"]), MEAN_LIMIT, "%s; %s" % (figures, where))
                    self.assertLessEqual(figures["over"]["8"], OFF_BY_8_LIMIT, "%s; %s" % (figures, where))
            if language == "en":
                # The measure sees a different screen: the menu against the settings is far outside the limits.
                figures = compare(judge, pictures["menu"]["desktop"], pictures["settings"]["capture"])
                self.assertGreater(figures["over"]["8"], 10 * OFF_BY_8_LIMIT, figures)


if __name__ == "__main__":
    unittest.main()
