package com.moql.pinebridge;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * The host side of the game's bridge: the static methods that the native module calls, and the native methods
 * through which the host reports advertisement events to it.
 *
 * <p>The queries answer from a static configuration that the application (or a test) sets through
 * {@link #answer(String, boolean)} and {@link #answer(String, String)}; unset ones fall back to a host without
 * advertisements that shows the splash with the age text "8+". Every call of an action is recorded (its name, and
 * its argument in brackets) so that it can be read back with {@link #takeCalls()}. A real application puts its
 * advertising, store and about code where the actions are recorded.
 */
public final class PlatformHandler {
    private static final Map<String, Boolean> booleanAnswers = new HashMap<>();
    private static final Map<String, String> stringAnswers = new HashMap<>();
    private static final Set<String> failing = new HashSet<>();
    private static final List<String> calls = new ArrayList<>();

    private PlatformHandler() {}

    // --- Configuration ----------------------------------------------------------------------------------------

    /** Sets what the boolean query {@code method} answers. */
    public static synchronized void answer(String method, boolean value) {
        booleanAnswers.put(method, value);
    }

    /** Sets what the text query {@code method} answers; {@code null} makes it return a null reference. */
    public static synchronized void answer(String method, String value) {
        stringAnswers.put(method, value);
    }

    /** Makes every call of {@code method} throw an {@link IllegalStateException}, or stop doing so. */
    public static synchronized void setFailing(String method, boolean fails) {
        if (fails) {
            failing.add(method);
        } else {
            failing.remove(method);
        }
    }

    /** Forgets every answer, failure and recorded call. */
    public static synchronized void reset() {
        booleanAnswers.clear();
        stringAnswers.clear();
        failing.clear();
        calls.clear();
    }

    /** The actions called since the last call of this method, oldest first, e.g. "setBannerAdVisible(true)". */
    public static synchronized String[] takeCalls() {
        String[] taken = calls.toArray(new String[0]);
        calls.clear();
        return taken;
    }

    // --- Queries ----------------------------------------------------------------------------------------------

    public static boolean isShowSplashScene() {
        return booleanAnswer("isShowSplashScene", true);
    }

    public static String getGameAgeStr() {
        return stringAnswer("getGameAgeStr", "8+");
    }

    public static boolean isBangsScreen() {
        return booleanAnswer("isBangsScreen", false);
    }

    public static boolean isShowBanner() {
        return booleanAnswer("isShowBanner", false);
    }

    public static boolean isCanHoldBanner() {
        return booleanAnswer("isCanHoldBanner", false);
    }

    public static boolean isShowRateGameBtn() {
        return booleanAnswer("isShowRateGameBtn", false);
    }

    public static boolean isShowAboutBtn() {
        return booleanAnswer("isShowAboutBtn", false);
    }

    public static boolean isShowMoreGameBtn() {
        return booleanAnswer("isShowMoreGameBtn", false);
    }

    // --- Actions ----------------------------------------------------------------------------------------------

    public static void setBannerAdVisible(boolean visible) {
        record("setBannerAdVisible", "(" + visible + ")");
    }

    public static void showInterstitialAd() {
        record("showInterstitialAd", "");
    }

    public static void rateGame() {
        record("rateGame", "");
    }

    public static void showAbout() {
        record("showAbout", "");
    }

    public static void showMoreGame() {
        record("showMoreGame", "");
    }

    public static void showExitView() {
        record("showExitView", "");
    }

    // --- Events for the game, implemented by the native module ------------------------------------------------

    /** A rewarded advertisement ended: {@code result} is the advertising network's outcome code. */
    public static native void rewardAdHandle(int result, boolean rewarded);

    /** A full-screen advertisement became ready, or stopped being ready. */
    public static native void interstitialAdReady(boolean ready);

    /** A rewarded advertisement became ready, or stopped being ready. */
    public static native void rewardAdReady(boolean ready);

    // ------------------------------------------------------------------------------------------------------------

    private static synchronized boolean booleanAnswer(String method, boolean unset) {
        failIfAsked(method);
        return booleanAnswers.getOrDefault(method, unset);
    }

    private static synchronized String stringAnswer(String method, String unset) {
        failIfAsked(method);
        return stringAnswers.containsKey(method) ? stringAnswers.get(method) : unset;
    }

    private static synchronized void record(String method, String arguments) {
        calls.add(method + arguments);
        failIfAsked(method);
    }

    private static void failIfAsked(String method) {
        if (failing.contains(method)) {
            throw new IllegalStateException(method + " failed as configured");
        }
    }
}
