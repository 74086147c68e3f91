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
        <source>Audio Codec &amp; Format</source>
        <translation>Audio Codec &amp; Format</translation>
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
        <source>Canceling conversion job</source>
        <translation>Canceling conversion job</translation>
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
        <source>Convert All</source>
        <translation>Convert All</translation>
    </message>
    <message>
        <source>Convert Selected</source>
        <translation>Convert Selected</translation>
    </message>
    <message>
        <source>Convert Selected Files</source>
        <translation>Convert Selected Files</translation>
    </message>
    <message>
        <source>Converting Song</source>
        <translation>Converting Song</translation>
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
        <source>Default Format</source>
        <translation>Default Format</translation>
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
        <source>File Read/write error</source>
        <translation>File Read/write error</translation>
    </message>
    <message>
        <source>File Rename</source>
        <translation>File Rename</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>Files outside the sheet&apos;s folder</source>
        <translation>Files outside the sheet&apos;s folder</translation>
    </message>
    <message>
        <source>Tracks shorter than the sheet says</source>
        <translation>Tracks shorter than the sheet says</translation>
    </message>
    <message>
        <source>Tracks not written</source>
        <translation>Tracks not written</translation>
    </message>
    <message>
        <source>The CUE sheet holds no tracks.</source>
        <translation>The CUE sheet holds no tracks.</translation>
    </message>
    <message>
        <source>The CUE sheet cannot be read.</source>
        <translation>The CUE sheet cannot be read.</translation>
    </message>
    <message>
        <source>The output folder must be a full path.</source>
        <translation>The output folder must be a full path.</translation>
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
        <source>Format</source>
        <translation>Format</translation>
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
        <source>Multi Tasking</source>
        <translation>Multi Tasking</translation>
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
        <source>Output Directory</source>
        <translation>Output Directory</translation>
    </message>
    <message>
        <source>Output File Name Format</source>
        <translation>Output File Name Format</translation>
    </message>
    <message>
        <source>Output Location &amp; File Name</source>
        <translation>Output Location &amp; File Name</translation>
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
        <source>Please wait for the remain conversion progress to complete.</source>
        <translation>Please wait for the remain conversion progress to complete.</translation>
    </message>
    <message>
        <source>Please wait until the current split has finished.</source>
        <translation>Please wait until the current split has finished.</translation>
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
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Remove All</source>
        <translation>Remove All</translation>
    </message>
    <message>
        <source>Remove Done</source>
        <translation>Remove Done</translation>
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
        <source>Same as source file</source>
        <translation>Same as source file</translation>
    </message>
    <message>
        <source>Sampling Format</source>
        <translation>Sampling Format</translation>
    </message>
    <message>
        <source>Sandbox Permisson</source>
        <translation>Sandbox Permisson</translation>
    </message>
    <message>
        <source>Save to Same Folder As Source</source>
        <translation>Save to Same Folder As Source</translation>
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
        <source>Selected Song(s)</source>
        <translation>Selected Song(s)</translation>
    </message>
    <message>
        <source>Set As Default Format</source>
        <translation>Set As Default Format</translation>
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
        <source>Splitting SACD ISO file to each tracks. Track files will be saved same folder as the ISO file</source>
        <translation>Splitting SACD ISO file to each tracks. Track files will be saved same folder as the ISO file</translation>
    </message>
    <message>
        <source>Splitting single CD file to each tracks. Track files will be saved same folder as the CUE file</source>
        <translation>Splitting single CD file to each tracks. Track files will be saved same folder as the CUE file</translation>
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
        <source>The album art of this file cannot be changed.</source>
        <translation>The album art of this file cannot be changed.</translation>
    </message>
    <message>
        <source>The tags could not be saved.</source>
        <translation>The tags could not be saved.</translation>
    </message>
    <message>
        <source>The splitter is still running.</source>
        <translation>The splitter is still running.</translation>
    </message>
    <message>
        <source>Total Song(s)</source>
        <translation>Total Song(s)</translation>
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
        <source>%1 files in a row do not exist. Playback stopped.</source>
        <translation>%1 files in a row do not exist. Playback stopped.</translation>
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
        <source>You can change it on the Vorn Converter Window.</source>
        <translation>You can change it on the Vorn Converter Window.</translation>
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
    <message>
        <source>Add from Image File</source>
        <translation>Add from Image File</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Delete All</source>
        <translation>Delete All</translation>
    </message>
    <message>
        <source>Deletes the meta-entry for all selected songs.</source>
        <translation>Deletes the meta-entry for all selected songs.</translation>
    </message>
    <message>
        <source>File dose not exist.</source>
        <translation>File dose not exist.</translation>
    </message>
    <message>
        <source>Playlist Index</source>
        <translation>Playlist Index</translation>
    </message>
    <message>
        <source>Reading the meta tags for all selected songs.</source>
        <translation>Reading the meta tags for all selected songs.</translation>
    </message>
    <message>
        <source>Selected Items</source>
        <translation>Selected Items</translation>
    </message>
    <message>
        <source>Updating the meta tags for all selected songs.</source>
        <translation>Updating the meta tags for all selected songs.</translation>
    </message>
    <message>
        <source>Updating the meta tags for selected song.</source>
        <translation>Updating the meta tags for selected song.</translation>
    </message>
    <message>
        <source>Vorn Meta Editor</source>
        <translation>Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Vorn Meta Editor Multiple Songs</source>
        <translation>Vorn Meta Editor Multiple Songs</translation>
    </message>
    <message>
        <source>Album Artist</source>
        <translation>Album Artist</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>Artist</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Comments</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>Composer</translation>
    </message>
    <message>
        <source>Conductors</source>
        <translation>Conductors</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>Disc</source>
        <translation>Disc</translation>
    </message>
    <message>
        <source>Genre</source>
        <translation>Genre</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>Publisher</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>The music library could not be read.</source>
        <translation>The music library could not be read.</translation>
    </message>
    <message>
        <source>The playlist file could not be read.</source>
        <translation>The playlist file could not be read.</translation>
    </message>
    <message>
        <source>The playlist file could not be written.</source>
        <translation>The playlist file could not be written.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>and %1 more</translation>
    </message>
    <message>
        <source>Do you move the selected files to the Trash?</source>
        <translation>Do you move the selected files to the Trash?</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>Move to Trash</translation>
    </message>
    <message>
        <source>Do you remove all play list items?</source>
        <translation>Do you remove all play list items?</translation>
    </message>
    <message>
        <source>All play list items now will remove forever.</source>
        <translation>All play list items now will remove forever.</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>Open...</translation>
    </message>
    <message>
        <source>Open Playlist...</source>
        <translation>Open Playlist...</translation>
    </message>
    <message>
        <source>Add Playlist...</source>
        <translation>Add Playlist...</translation>
    </message>
    <message>
        <source>Save Playlist</source>
        <translation>Save Playlist</translation>
    </message>
    <message>
        <source>Save Playlist As...</source>
        <translation>Save Playlist As...</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Copy Track Info</source>
        <translation>Copy Track Info</translation>
    </message>
    <message>
        <source>Copy Playlist</source>
        <translation>Copy Playlist</translation>
    </message>
    <message>
        <source>Copy Album Art</source>
        <translation>Copy Album Art</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>Revert Playlist</source>
        <translation>Revert Playlist</translation>
    </message>
    <message>
        <source>Vorn Player could not read or save one of its files.</source>
        <translation>Vorn Player could not read or save one of its files.</translation>
    </message>
</context>
</TS>
