/*
 * Notification names shared by the senders and observers of NotificationCenter, each a string
 * ending in "-notification". Delivery matches names by whole-string equality, so a constant's text
 * is its entire contract: changing its spelling or case cuts off every observer registered under
 * the old text.
 */
#pragma once

// Names of the notifications that the windows, the engine, the converter and the tag editor
// exchange through NotificationCenter. Each constant is named after the word before
// "-notification"; the texts are exact, misspellings included.
namespace platform::notification {

// Each value points to a literal; addObserver and post take std::string, so what routes a
// notification is equality of text, not of pointer.
inline constexpr const char* play = "play-notification";
inline constexpr const char* next = "next-notification";
inline constexpr const char* prev = "prev-notification";
inline constexpr const char* seekfront = "seekfront-notification";
inline constexpr const char* seekback = "seekback-notification";
inline constexpr const char* mute = "mute-notification";
inline constexpr const char* setvolume = "setvolume-notification";
inline constexpr const char* mainplay = "mainplay-notification";
inline constexpr const char* mainpause = "mainpause-notification";
inline constexpr const char* artplay = "artplay-notification";
inline constexpr const char* artpause = "artpause-notification";
inline constexpr const char* updatetopbar = "updatetopbar-notification";
// Must stay exactly as spelled; observers registered with this constant match only this text.
inline constexpr const char* fileinvaild = "fileinvaild-notification";
inline constexpr const char* filenotfound = "filenotfound-notification";
inline constexpr const char* brokenfile = "brokenfile-notification";
inline constexpr const char* playnextcue = "playnextcue-notification";
inline constexpr const char* stopaudio = "stopaudio-notification";
inline constexpr const char* waitcount = "waitcount-notification";
inline constexpr const char* levelmeterstart = "levelmeterstart-notification";
inline constexpr const char* seekplay = "seekplay-notification";
inline constexpr const char* restartplay = "restartplay-notification";
inline constexpr const char* outformat = "outformat-notification";
inline constexpr const char* listupdate = "listupdate-notification";
inline constexpr const char* topwindow = "topwindow-notification";
// topwindow and topwindow2 are separate names; there is no prefix matching, so posting one never
// reaches observers of the other.
inline constexpr const char* topwindow2 = "topwindow2-notification";
inline constexpr const char* equalizerchange = "equalizerchange-notification";
// Likewise, equalizerchangeplayer is not a variant of equalizerchange; a handler that wants both
// must register for each.
inline constexpr const char* equalizerchangeplayer = "equalizerchangeplayer-notification";
inline constexpr const char* updateplaylist = "updateplaylist-notification";
inline constexpr const char* selectplaylist = "selectplaylist-notification";
// The capital C is part of the name, since the comparison is case-sensitive.
inline constexpr const char* scrollCurrentplaying = "scrollCurrentplaying-notification";
inline constexpr const char* openmetaeditor = "openmetaeditor-notification";
inline constexpr const char* menuupdate = "menuupdate-notification";
// menuupdate2 is its own name, just as topwindow2 is.
inline constexpr const char* menuupdate2 = "menuupdate2-notification";
inline constexpr const char* showcontext = "showcontext-notification";
inline constexpr const char* readonlyalert = "readonlyalert-notification";
inline constexpr const char* setup = "setup-notification";
inline constexpr const char* equalizer = "equalizer-notification";
inline constexpr const char* showalbumart = "showalbumart-notification";
inline constexpr const char* updatealbumart = "updatealbumart-notification";
inline constexpr const char* popupconverter = "popupconverter-notification";
inline constexpr const char* popupmetaeditor = "popupmetaeditor-notification";
inline constexpr const char* popupsplitter = "popupsplitter-notification";
// popupsplitter, popupsplitterdff and popupsplitterdsf are three separate names, each observed on
// its own.
inline constexpr const char* popupsplitterdff = "popupsplitterdff-notification";
inline constexpr const char* popupsplitterdsf = "popupsplitterdsf-notification";
inline constexpr const char* closeplayer = "closeplayer-notification";
inline constexpr const char* closealbumart = "closealbumart-notification";
inline constexpr const char* closeequalizer = "closeequalizer-notification";
inline constexpr const char* closeconverter = "closeconverter-notification";
// Adding a name here registers nothing; posting a name that no one observes returns without
// effect.
inline constexpr const char* closemetaeditor = "closemetaeditor-notification";

} // namespace platform::notification
