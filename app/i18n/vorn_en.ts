<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Localizable</name>
    <message>
        <source>Album Art</source>
        <translation>Album Art</translation>
    </message>
    <message>
        <source>All Genre</source>
        <translation>All Genre</translation>
    </message>
    <message>
        <source>Allow Permission</source>
        <translation>Allow Permission</translation>
    </message>
    <message>
        <source>Always on top of all windows</source>
        <translation>Always on top of all windows</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Application</translation>
    </message>
    <message>
        <source>Audio Devices</source>
        <translation>Audio Devices</translation>
    </message>
    <message>
        <source>Audio MIDI Setup</source>
        <translation>Audio MIDI Setup</translation>
    </message>
    <message>
        <source>Auto Sort Off</source>
        <translation>Auto Sort Off</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Title</source>
        <translation>Auto Sort by Album/Title</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Track</source>
        <translation>Auto Sort by Album/Track</translation>
    </message>
    <message>
        <source>Avoid entering screen saver mode during music playback</source>
        <translation>Avoid entering screen saver mode during music playback</translation>
    </message>
    <message>
        <source>Changed entering screen saver mode setting.</source>
        <translation>Changed entering screen saver mode setting.</translation>
    </message>
    <message>
        <source>Chinese (Simplified)</source>
        <translation>Chinese (Simplified)</translation>
    </message>
    <message>
        <source>Chinese (Traditional)</source>
        <translation>Chinese (Traditional)</translation>
    </message>
    <message>
        <source>Choose Output Directory</source>
        <translation>Choose Output Directory</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Controls</source>
        <translation>Controls</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>Convert Selected Files</source>
        <translation>Convert Selected Files</translation>
    </message>
    <message>
        <source>Cross Fade Time</source>
        <translation>Cross Fade Time</translation>
    </message>
    <message>
        <source>DAC Control Mode</source>
        <translation>DAC Control Mode</translation>
    </message>
    <message>
        <source>DAC sample rate control by song's sample rate</source>
        <translation>DAC sample rate control by song's sample rate</translation>
    </message>
    <message>
        <source>Delete and Move to Trash</source>
        <translation>Delete and Move to Trash</translation>
    </message>
    <message>
        <source>Delete from Playlist</source>
        <translation>Delete from Playlist</translation>
    </message>
    <message>
        <source>Delete playlist before opening the entire folder or a playlist</source>
        <translation>Delete playlist before opening the entire folder or a playlist</translation>
    </message>
    <message>
        <source>Do you edit meta info all selected items?</source>
        <translation>Do you edit meta info all selected items?</translation>
    </message>
    <message>
        <source>Edit All</source>
        <translation>Edit All</translation>
    </message>
    <message>
        <source>Edit Tags of Selected Files</source>
        <translation>Edit Tags of Selected Files</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Equalizer Mode</source>
        <translation>Equalizer Mode</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>File Not Selected.</source>
        <translation>File Not Selected.</translation>
    </message>
    <message>
        <source>Forced Pregain when playing a DSD file.</source>
        <translation>Forced Pregain when playing a DSD file.</translation>
    </message>
    <message>
        <source>Format Converter</source>
        <translation>Format Converter</translation>
    </message>
    <message>
        <source>French</source>
        <translation>French</translation>
    </message>
    <message>
        <source>Gapless Play</source>
        <translation>Gapless Play</translation>
    </message>
    <message>
        <source>German</source>
        <translation>German</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Hide Album Art</source>
        <translation>Hide Album Art</translation>
    </message>
    <message>
        <source>Hide Equalizer</source>
        <translation>Hide Equalizer</translation>
    </message>
    <message>
        <source>Hide Vorn Converter</source>
        <translation>Hide Vorn Converter</translation>
    </message>
    <message>
        <source>Hide Vorn Meta Editor</source>
        <translation>Hide Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Hide Vorn Player</source>
        <translation>Hide Vorn Player</translation>
    </message>
    <message>
        <source>Import iTunes Playlist</source>
        <translation>Import iTunes Playlist</translation>
    </message>
    <message>
        <source>Install a mixer program such as pavucontrol.</source>
        <translation>Install a mixer program such as pavucontrol.</translation>
    </message>
    <message>
        <source>It may add or modify all the selected item&apos;s meta information. On slower systems it may take longer preparation. Please wait a minute.</source>
        <translation>It may add or modify all the selected item&apos;s meta information. On slower systems it may take longer preparation. Please wait a minute.</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>Japanese</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>Korean</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Meta Editor</source>
        <translation>Meta Editor</translation>
    </message>
    <message>
        <source>Meta Information</source>
        <translation>Meta Information</translation>
    </message>
    <message>
        <source>More Information</source>
        <translation>More Information</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>No Repeat</source>
        <translation>No Repeat</translation>
    </message>
    <message>
        <source>No program for the audio settings was found.</source>
        <translation>No program for the audio settings was found.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Open Sound Editor</source>
        <translation>Open Sound Editor</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>Over Sampling Filter</source>
        <translation>Over Sampling Filter</translation>
    </message>
    <message>
        <source>Oversamping Bit</source>
        <translation>Oversamping Bit</translation>
    </message>
    <message>
        <source>Oversamping Rate</source>
        <translation>Oversamping Rate</translation>
    </message>
    <message>
        <source>Play All</source>
        <translation>Play All</translation>
    </message>
    <message>
        <source>Play List Once</source>
        <translation>Play List Once</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>Playlist</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>Preferences...</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Quit Application after closing window</source>
        <translation>Quit Application after closing window</translation>
    </message>
    <message>
        <source>Quit Vorn Player</source>
        <translation>Quit Vorn Player</translation>
    </message>
    <message>
        <source>Quit again when the tags have been written, so that no file is left half written.</source>
        <translation>Quit again when the tags have been written, so that no file is left half written.</translation>
    </message>
    <message>
        <source>Refresh Playlist</source>
        <translation>Refresh Playlist</translation>
    </message>
    <message>
        <source>Repeat All</source>
        <translation>Repeat All</translation>
    </message>
    <message>
        <source>Repeat One</source>
        <translation>Repeat One</translation>
    </message>
    <message>
        <source>Restore Default Settings</source>
        <translation>Restore Default Settings</translation>
    </message>
    <message>
        <source>Sandbox Permisson</source>
        <translation>Sandbox Permisson</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Search Artist in </source>
        <translation>Search Artist in </translation>
    </message>
    <message>
        <source>Search Artist in Store</source>
        <translation>Search Artist in Store</translation>
    </message>
    <message>
        <source>Search Artist on Video Site</source>
        <translation>Search Artist on Video Site</translation>
    </message>
    <message>
        <source>Search Artist on the Web</source>
        <translation>Search Artist on the Web</translation>
    </message>
    <message>
        <source>Search Title in </source>
        <translation>Search Title in </translation>
    </message>
    <message>
        <source>Search Title in Store</source>
        <translation>Search Title in Store</translation>
    </message>
    <message>
        <source>Search Title on Video Site</source>
        <translation>Search Title on Video Site</translation>
    </message>
    <message>
        <source>Search Title on the Web</source>
        <translation>Search Title on the Web</translation>
    </message>
    <message>
        <source>Search Web</source>
        <translation>Search Web</translation>
    </message>
    <message>
        <source>Second</source>
        <translation>Second</translation>
    </message>
    <message>
        <source>Select a file(s) from the music list first.</source>
        <translation>Select a file(s) from the music list first.</translation>
    </message>
    <message>
        <source>Select Output Directory for Converted Music Files.</source>
        <translation>Select Output Directory for Converted Music Files.</translation>
    </message>
    <message>
        <source>Show Album Art</source>
        <translation>Show Album Art</translation>
    </message>
    <message>
        <source>Show Equalizer</source>
        <translation>Show Equalizer</translation>
    </message>
    <message>
        <source>Show in Finder</source>
        <translation>Show in Finder</translation>
    </message>
    <message>
        <source>Show Vorn Converter</source>
        <translation>Show Vorn Converter</translation>
    </message>
    <message>
        <source>Show Vorn Meta Editor</source>
        <translation>Show Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Show Vorn Player</source>
        <translation>Show Vorn Player</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>Shuffle</source>
        <translation>Shuffle</translation>
    </message>
    <message>
        <source>Sort by Album/Title</source>
        <translation>Sort by Album/Title</translation>
    </message>
    <message>
        <source>Sort by Album/Track</source>
        <translation>Sort by Album/Track</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Title</source>
        <translation>Sort Playlist by Album/Title</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Track</source>
        <translation>Sort Playlist by Album/Track</translation>
    </message>
    <message>
        <source>Sound Editor</source>
        <translation>Sound Editor</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Spanish</translation>
    </message>
    <message>
        <source>Split Each Tracks</source>
        <translation>Split Each Tracks</translation>
    </message>
    <message>
        <source>Split Each Tracks to DFF</source>
        <translation>Split Each Tracks to DFF</translation>
    </message>
    <message>
        <source>Split Each Tracks to DSF</source>
        <translation>Split Each Tracks to DSF</translation>
    </message>
    <message>
        <source>System Default Device</source>
        <translation>System Default Device</translation>
    </message>
    <message>
        <source>The folder permission could not be stored.</source>
        <translation>The folder permission could not be stored.</translation>
    </message>
    <message>
        <source>The language change is applied after the program is restarted.</source>
        <translation>The language change is applied after the program is restarted.</translation>
    </message>
    <message>
        <source>The screen saver mode setting has been changed. Please restart Vorn Player to apply the settings.</source>
        <translation>The screen saver mode setting has been changed. Please restart Vorn Player to apply the settings.</translation>
    </message>
    <message>
        <source>Vorn Player</source>
        <translation>Vorn Player</translation>
    </message>
    <message>
        <source>Vorn Player Help</source>
        <translation>Vorn Player Help</translation>
    </message>
    <message>
        <source>Vorn Player Manual</source>
        <translation>Vorn Player Manual</translation>
    </message>
    <message>
        <source>Vorn Player could not read this file. Choose the folder that holds your music, or the whole disk, to let it read the files there.</source>
        <translation>Vorn Player could not read this file. Choose the folder that holds your music, or the whole disk, to let it read the files there.</translation>
    </message>
    <message>
        <source>Vorn Player is busy rewriting a file.</source>
        <translation>Vorn Player is busy rewriting a file.</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>A broken music file. Please check!</source>
        <translation>A broken music file. Please check!</translation>
    </message>
    <message>
        <source>Audio device initialization error.</source>
        <translation>Audio device initialization error.</translation>
    </message>
    <message>
        <source>Change Settings</source>
        <translation>Change Settings</translation>
    </message>
    <message>
        <source>Decrease Volume</source>
        <translation>Decrease Volume</translation>
    </message>
    <message>
        <source>Delete all items on play list</source>
        <translation>Delete all items on play list</translation>
    </message>
    <message>
        <source>Delete selected item(s) on play list</source>
        <translation>Delete selected item(s) on play list</translation>
    </message>
    <message>
        <source>Do you want to change the format of the sound output device?</source>
        <translation>Do you want to change the format of the sound output device?</translation>
    </message>
    <message>
        <source>Export play list file</source>
        <translation>Export play list file</translation>
    </message>
    <message>
        <source>File does not exist.</source>
        <translation>File does not exist.</translation>
    </message>
    <message>
        <source>Import play list file</source>
        <translation>Import play list file</translation>
    </message>
    <message>
        <source>Increase Volume</source>
        <translation>Increase Volume</translation>
    </message>
    <message>
        <source>Keep Use</source>
        <translation>Keep Use</translation>
    </message>
    <message>
        <source>Mute on or off</source>
        <translation>Mute on or off</translation>
    </message>
    <message>
        <source>My Playlist</source>
        <translation>My Playlist</translation>
    </message>
    <message>
        <source>No More Warnings</source>
        <translation>No More Warnings</translation>
    </message>
    <message>
        <source>Play next muic file on play list</source>
        <translation>Play next muic file on play list</translation>
    </message>
    <message>
        <source>Play or restart music file</source>
        <translation>Play or restart music file</translation>
    </message>
    <message>
        <source>Play previous muic file on play list</source>
        <translation>Play previous muic file on play list</translation>
    </message>
    <message>
        <source>Please restart the application.</source>
        <translation>Please restart the application.</translation>
    </message>
    <message>
        <source>Seek 10 seconds backward</source>
        <translation>Seek 10 seconds backward</translation>
    </message>
    <message>
        <source>Seek 10 seconds forward</source>
        <translation>Seek 10 seconds forward</translation>
    </message>
    <message>
        <source>Set current playing time to A repeat</source>
        <translation>Set current playing time to A repeat</translation>
    </message>
    <message>
        <source>Set current playing time to B repeat</source>
        <translation>Set current playing time to B repeat</translation>
    </message>
    <message>
        <source>Switch repeat mode to repeat all on play list or play list once or only one song or none</source>
        <translation>Switch repeat mode to repeat all on play list or play list once or only one song or none</translation>
    </message>
    <message>
        <source>Switch shuffle or track order on play list</source>
        <translation>Switch shuffle or track order on play list</translation>
    </message>
    <message>
        <source>The file can not be played.</source>
        <translation>The file can not be played.</translation>
    </message>
    <message>
        <source>Your sound output device is set to 16Bit mode. Please set 32 or 24bit for clear music playback.</source>
        <translation>Your sound output device is set to 16Bit mode. Please set 32 or 24bit for clear music playback.</translation>
    </message>
    <message>
        <source>Bass</source>
        <translation>Bass</translation>
    </message>
    <message>
        <source>Bass Booster</source>
        <translation>Bass Booster</translation>
    </message>
    <message>
        <source>Bypass</source>
        <translation>Bypass</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Equalizer</source>
        <translation>Equalizer</translation>
    </message>
    <message>
        <source>Importing iTunes Playlist.
Please wait a moment...</source>
        <translation>Importing iTunes Playlist.
Please wait a moment...</translation>
    </message>
    <message>
        <source>Mounting SACD ISO RAW Image.
Please wait a moment..</source>
        <translation>Mounting SACD ISO RAW Image.
Please wait a moment..</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Pre</source>
        <translation>Pre</translation>
    </message>
    <message>
        <source>Preview(Less delay)</source>
        <translation>Preview(Less delay)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Tag Editor</source>
        <translation>Tag Editor</translation>
    </message>
</context>
</TS>
