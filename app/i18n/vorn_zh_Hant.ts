<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>Localizable</name>
    <message>
        <source>Album Art</source>
        <translation>專輯封面</translation>
    </message>
    <message>
        <source>All Genre</source>
        <translation>所有類型</translation>
    </message>
    <message>
        <source>Allow Permission</source>
        <translation>允許存取</translation>
    </message>
    <message>
        <source>Always on top of all windows</source>
        <translation>永遠位於所有視窗之上</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>應用程式</translation>
    </message>
    <message>
        <source>Audio Codec &amp; Format</source>
        <translation>音訊編碼與格式</translation>
    </message>
    <message>
        <source>Audio Devices</source>
        <translation>音訊裝置</translation>
    </message>
    <message>
        <source>Audio MIDI Setup</source>
        <translation>音訊設定</translation>
    </message>
    <message>
        <source>Auto Sort Off</source>
        <translation>關閉自動排序</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Title</source>
        <translation>依專輯/標題自動排序</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Track</source>
        <translation>依專輯/曲目自動排序</translation>
    </message>
    <message>
        <source>Avoid entering screen saver mode during music playback</source>
        <translation>播放音樂時不進入螢幕保護模式</translation>
    </message>
    <message>
        <source>Canceling conversion job</source>
        <translation>正在取消轉換</translation>
    </message>
    <message>
        <source>Changed entering screen saver mode setting.</source>
        <translation>螢幕保護設定已變更。</translation>
    </message>
    <message>
        <source>Chinese (Simplified)</source>
        <translation>簡體中文</translation>
    </message>
    <message>
        <source>Chinese (Traditional)</source>
        <translation>繁體中文</translation>
    </message>
    <message>
        <source>Choose Output Directory</source>
        <translation>選擇輸出檔案夾</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>關閉</translation>
    </message>
    <message>
        <source>Controls</source>
        <translation>控制</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>轉換</translation>
    </message>
    <message>
        <source>Convert All</source>
        <translation>全部轉換</translation>
    </message>
    <message>
        <source>Convert Selected</source>
        <translation>轉換所選</translation>
    </message>
    <message>
        <source>Convert Selected Files</source>
        <translation>轉換所選檔案</translation>
    </message>
    <message>
        <source>Converting Song</source>
        <translation>正在轉換歌曲</translation>
    </message>
    <message>
        <source>Cross Fade Time</source>
        <translation>交叉淡化時間</translation>
    </message>
    <message>
        <source>DAC Control Mode</source>
        <translation>DAC 控制模式</translation>
    </message>
    <message>
        <source>DAC sample rate control by song's sample rate</source>
        <translation>依歌曲的取樣率控制 DAC 取樣率</translation>
    </message>
    <message>
        <source>Default Format</source>
        <translation>預設格式</translation>
    </message>
    <message>
        <source>Delete and Move to Trash</source>
        <translation>刪除並移到垃圾桶</translation>
    </message>
    <message>
        <source>Delete from Playlist</source>
        <translation>從播放列表刪除</translation>
    </message>
    <message>
        <source>Delete playlist before opening the entire folder or a playlist</source>
        <translation>開啟整個檔案夾或播放列表前清空播放列表</translation>
    </message>
    <message>
        <source>Do you edit meta info all selected items?</source>
        <translation>要編輯所有選取項目的中繼資訊嗎?</translation>
    </message>
    <message>
        <source>Edit All</source>
        <translation>全部編輯</translation>
    </message>
    <message>
        <source>Edit Tags of Selected Files</source>
        <translation>編輯所選檔案的標籤</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英語</translation>
    </message>
    <message>
        <source>Equalizer Mode</source>
        <translation>等化器模式</translation>
    </message>
    <message>
        <source>File</source>
        <translation>檔案</translation>
    </message>
    <message>
        <source>File Read/write error</source>
        <translation>檔案讀寫錯誤</translation>
    </message>
    <message>
        <source>File Rename</source>
        <translation>重新命名檔案</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Files outside the sheet&apos;s folder</source>
        <translation>CUE 資料夾以外的檔案</translation>
    </message>
    <message>
        <source>Tracks shorter than the sheet says</source>
        <translation>比 CUE 表所述更短的音軌</translation>
    </message>
    <message>
        <source>Tracks not written</source>
        <translation>未寫入的音軌</translation>
    </message>
    <message>
        <source>The CUE sheet holds no tracks.</source>
        <translation>CUE 表中沒有音軌。</translation>
    </message>
    <message>
        <source>The CUE sheet cannot be read.</source>
        <translation>無法讀取 CUE 表。</translation>
    </message>
    <message>
        <source>The output folder must be a full path.</source>
        <translation>輸出資料夾必須是完整路徑。</translation>
    </message>
    <message>
        <source>File Not Selected.</source>
        <translation>未選擇檔案。</translation>
    </message>
    <message>
        <source>Forced Pregain when playing a DSD file.</source>
        <translation>播放 DSD 檔案時強制前級增益</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>格式</translation>
    </message>
    <message>
        <source>Format Converter</source>
        <translation>格式轉換器</translation>
    </message>
    <message>
        <source>French</source>
        <translation>法語</translation>
    </message>
    <message>
        <source>Gapless Play</source>
        <translation>無縫播放</translation>
    </message>
    <message>
        <source>German</source>
        <translation>德語</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>說明</translation>
    </message>
    <message>
        <source>Hide Album Art</source>
        <translation>隱藏專輯封面</translation>
    </message>
    <message>
        <source>Hide Equalizer</source>
        <translation>隱藏等化器</translation>
    </message>
    <message>
        <source>Hide Vorn Converter</source>
        <translation>隱藏 Vorn Converter</translation>
    </message>
    <message>
        <source>Hide Vorn Meta Editor</source>
        <translation>隱藏 Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Hide Vorn Player</source>
        <translation>隱藏 Vorn Player</translation>
    </message>
    <message>
        <source>Import iTunes Playlist</source>
        <translation>匯入 iTunes 播放列表</translation>
    </message>
    <message>
        <source>Install a mixer program such as pavucontrol.</source>
        <translation>請安裝 pavucontrol 等混音器程式。</translation>
    </message>
    <message>
        <source>It may add or modify all the selected item&apos;s meta information. On slower systems it may take longer preparation. Please wait a minute.</source>
        <translation>這可能會新增或修改所有選取項目的中繼資訊。在較慢的系統上準備可能需要更長時間。請稍候。</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>日語</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>韓語</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>語言</translation>
    </message>
    <message>
        <source>Meta Editor</source>
        <translation>中繼資料編輯器</translation>
    </message>
    <message>
        <source>Meta Information</source>
        <translation>中繼資訊</translation>
    </message>
    <message>
        <source>More Information</source>
        <translation>更多資訊</translation>
    </message>
    <message>
        <source>Multi Tasking</source>
        <translation>多工</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>靜音</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一首</translation>
    </message>
    <message>
        <source>No Repeat</source>
        <translation>不重複</translation>
    </message>
    <message>
        <source>No program for the audio settings was found.</source>
        <translation>找不到音訊設定程式。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>好</translation>
    </message>
    <message>
        <source>Open Sound Editor</source>
        <translation>打開音訊編輯器</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>輸出</translation>
    </message>
    <message>
        <source>Output Directory</source>
        <translation>輸出資料夾</translation>
    </message>
    <message>
        <source>Output File Name Format</source>
        <translation>輸出檔名格式</translation>
    </message>
    <message>
        <source>Output Location &amp; File Name</source>
        <translation>輸出位置與檔名</translation>
    </message>
    <message>
        <source>Over Sampling Filter</source>
        <translation>超取樣濾波器</translation>
    </message>
    <message>
        <source>Oversamping Bit</source>
        <translation>超取樣位元深度</translation>
    </message>
    <message>
        <source>Oversamping Rate</source>
        <translation>超取樣率</translation>
    </message>
    <message>
        <source>Play All</source>
        <translation>全部播放</translation>
    </message>
    <message>
        <source>Play List Once</source>
        <translation>列表播放一次</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>播放/暫停</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>播放列表</translation>
    </message>
    <message>
        <source>Please wait for the remain conversion progress to complete.</source>
        <translation>請等待剩餘的轉換完成。</translation>
    </message>
    <message>
        <source>Please wait until the current split has finished.</source>
        <translation>請等待目前的分割完成。</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>偏好設定</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>偏好設定...</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>上一首</translation>
    </message>
    <message>
        <source>Quit Application after closing window</source>
        <translation>關閉視窗後結束應用程式</translation>
    </message>
    <message>
        <source>Quit Vorn Player</source>
        <translation>結束 Vorn Player</translation>
    </message>
    <message>
        <source>Quit again when the tags have been written, so that no file is left half written.</source>
        <translation>請在標籤寫入完成後再結束，以免檔案只寫了一半。</translation>
    </message>
    <message>
        <source>Refresh Playlist</source>
        <translation>重新整理播放列表</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>Remove All</source>
        <translation>全部移除</translation>
    </message>
    <message>
        <source>Remove Done</source>
        <translation>移除已完成</translation>
    </message>
    <message>
        <source>Repeat All</source>
        <translation>全部重複</translation>
    </message>
    <message>
        <source>Repeat One</source>
        <translation>單曲重複</translation>
    </message>
    <message>
        <source>Restore Default Settings</source>
        <translation>恢復預設設定</translation>
    </message>
    <message>
        <source>Same as source file</source>
        <translation>與來源檔案相同</translation>
    </message>
    <message>
        <source>Sampling Format</source>
        <translation>取樣格式</translation>
    </message>
    <message>
        <source>Sandbox Permisson</source>
        <translation>檔案夾存取權限</translation>
    </message>
    <message>
        <source>Save to Same Folder As Source</source>
        <translation>儲存到來源檔案所在資料夾</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜尋</translation>
    </message>
    <message>
        <source>Search Artist in </source>
        <translation>搜尋演出者: </translation>
    </message>
    <message>
        <source>Search Artist in Store</source>
        <translation>在商店搜尋演出者</translation>
    </message>
    <message>
        <source>Search Artist on Video Site</source>
        <translation>在影片網站搜尋演出者</translation>
    </message>
    <message>
        <source>Search Artist on the Web</source>
        <translation>在網路上搜尋演出者</translation>
    </message>
    <message>
        <source>Search Title in </source>
        <translation>搜尋標題: </translation>
    </message>
    <message>
        <source>Search Title in Store</source>
        <translation>在商店搜尋標題</translation>
    </message>
    <message>
        <source>Search Title on Video Site</source>
        <translation>在影片網站搜尋標題</translation>
    </message>
    <message>
        <source>Search Title on the Web</source>
        <translation>在網路上搜尋標題</translation>
    </message>
    <message>
        <source>Search Web</source>
        <translation>網路搜尋</translation>
    </message>
    <message>
        <source>Second</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>Select a file(s) from the music list first.</source>
        <translation>請先從音樂列表中選擇檔案。</translation>
    </message>
    <message>
        <source>Select Output Directory for Converted Music Files.</source>
        <translation>請選擇轉換後音樂檔案的輸出檔案夾。</translation>
    </message>
    <message>
        <source>Selected Song(s)</source>
        <translation>已選歌曲</translation>
    </message>
    <message>
        <source>Set As Default Format</source>
        <translation>設為預設格式</translation>
    </message>
    <message>
        <source>Show Album Art</source>
        <translation>顯示專輯封面</translation>
    </message>
    <message>
        <source>Show Equalizer</source>
        <translation>顯示等化器</translation>
    </message>
    <message>
        <source>Show in Finder</source>
        <translation>在檔案管理員中顯示</translation>
    </message>
    <message>
        <source>Show Vorn Converter</source>
        <translation>顯示 Vorn Converter</translation>
    </message>
    <message>
        <source>Show Vorn Meta Editor</source>
        <translation>顯示 Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Show Vorn Player</source>
        <translation>顯示 Vorn Player</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>在檔案管理程式中顯示</translation>
    </message>
    <message>
        <source>Shuffle</source>
        <translation>隨機播放</translation>
    </message>
    <message>
        <source>Sort by Album/Title</source>
        <translation>依專輯/標題排序</translation>
    </message>
    <message>
        <source>Sort by Album/Track</source>
        <translation>依專輯/曲目排序</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Title</source>
        <translation>依專輯/標題排序</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Track</source>
        <translation>依專輯/音軌排序</translation>
    </message>
    <message>
        <source>Sound Editor</source>
        <translation>音訊編輯器</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>西班牙語</translation>
    </message>
    <message>
        <source>Splitting SACD ISO file to each tracks. Track files will be saved same folder as the ISO file</source>
        <translation>正在將 SACD ISO 檔案分割為各音軌。音軌檔案將儲存到所選資料夾。</translation>
    </message>
    <message>
        <source>Splitting single CD file to each tracks. Track files will be saved same folder as the CUE file</source>
        <translation>正在將 CD 檔案分割為各音軌。音軌檔案將儲存到所選資料夾。</translation>
    </message>
    <message>
        <source>Split Each Tracks</source>
        <translation>按音軌分割</translation>
    </message>
    <message>
        <source>Split Each Tracks to DFF</source>
        <translation>按音軌分割為 DFF</translation>
    </message>
    <message>
        <source>Split Each Tracks to DSF</source>
        <translation>按音軌分割為 DSF</translation>
    </message>
    <message>
        <source>System Default Device</source>
        <translation>系統預設裝置</translation>
    </message>
    <message>
        <source>The folder permission could not be stored.</source>
        <translation>無法儲存檔案夾權限。</translation>
    </message>
    <message>
        <source>The language change is applied after the program is restarted.</source>
        <translation>語言變更將在程式重新啟動後生效。</translation>
    </message>
    <message>
        <source>The screen saver mode setting has been changed. Please restart Vorn Player to apply the settings.</source>
        <translation>螢幕保護模式設定已變更。請重新啟動 Vorn Player 以套用設定。</translation>
    </message>
    <message>
        <source>The album art of this file cannot be changed.</source>
        <translation>無法變更此檔案的專輯封面。</translation>
    </message>
    <message>
        <source>The tags could not be saved.</source>
        <translation>無法儲存標籤。</translation>
    </message>
    <message>
        <source>The splitter is still running.</source>
        <translation>分割仍在進行。</translation>
    </message>
    <message>
        <source>Total Song(s)</source>
        <translation>歌曲總數</translation>
    </message>
    <message>
        <source>Vorn Player</source>
        <translation>Vorn Player</translation>
    </message>
    <message>
        <source>Vorn Player Help</source>
        <translation>Vorn Player 說明</translation>
    </message>
    <message>
        <source>Vorn Player Manual</source>
        <translation>Vorn Player 手冊</translation>
    </message>
    <message>
        <source>Vorn Player could not read this file. Choose the folder that holds your music, or the whole disk, to let it read the files there.</source>
        <translation>Vorn Player 無法讀取此檔案。請選擇存放音樂的檔案夾或整個磁碟，以便讀取其中的檔案。</translation>
    </message>
    <message>
        <source>Vorn Player is busy rewriting a file.</source>
        <translation>Vorn Player 正在重寫檔案。</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>視窗</translation>
    </message>
    <message>
        <source>A broken music file. Please check!</source>
        <translation>音樂檔案已損壞，請檢查！</translation>
    </message>
    <message>
        <source>Audio device initialization error.</source>
        <translation>音訊裝置初始化錯誤。</translation>
    </message>
    <message>
        <source>Change Settings</source>
        <translation>變更設定</translation>
    </message>
    <message>
        <source>Decrease Volume</source>
        <translation>降低音量</translation>
    </message>
    <message>
        <source>Delete all items on play list</source>
        <translation>刪除全部項目</translation>
    </message>
    <message>
        <source>Delete selected item(s) on play list</source>
        <translation>刪除選取的項目</translation>
    </message>
    <message>
        <source>Do you want to change the format of the sound output device?</source>
        <translation>要變更聲音輸出裝置的格式嗎？</translation>
    </message>
    <message>
        <source>Export play list file</source>
        <translation>匯出播放清單檔案</translation>
    </message>
    <message>
        <source>%1 files in a row do not exist. Playback stopped.</source>
        <translation>連續 %1 個檔案不存在。已停止播放。</translation>
    </message>
    <message>
        <source>File does not exist.</source>
        <translation>檔案不存在。</translation>
    </message>
    <message>
        <source>Import play list file</source>
        <translation>匯入播放清單檔案</translation>
    </message>
    <message>
        <source>Increase Volume</source>
        <translation>提高音量</translation>
    </message>
    <message>
        <source>Keep Use</source>
        <translation>繼續使用</translation>
    </message>
    <message>
        <source>Mute on or off</source>
        <translation>開啟或關閉靜音</translation>
    </message>
    <message>
        <source>My Playlist</source>
        <translation>我的播放清單</translation>
    </message>
    <message>
        <source>No More Warnings</source>
        <translation>不再警告</translation>
    </message>
    <message>
        <source>Play next muic file on play list</source>
        <translation>播放清單中的下一首</translation>
    </message>
    <message>
        <source>Play or restart music file</source>
        <translation>播放或重新開始</translation>
    </message>
    <message>
        <source>Play previous muic file on play list</source>
        <translation>播放清單中的上一首</translation>
    </message>
    <message>
        <source>Please restart the application.</source>
        <translation>請重新啟動應用程式。</translation>
    </message>
    <message>
        <source>Seek 10 seconds backward</source>
        <translation>後退10秒</translation>
    </message>
    <message>
        <source>Seek 10 seconds forward</source>
        <translation>前進10秒</translation>
    </message>
    <message>
        <source>Set current playing time to A repeat</source>
        <translation>將目前播放時間設為A重複點</translation>
    </message>
    <message>
        <source>Set current playing time to B repeat</source>
        <translation>將目前播放時間設為B重複點</translation>
    </message>
    <message>
        <source>Switch repeat mode to repeat all on play list or play list once or only one song or none</source>
        <translation>切換重複模式：全部重複、播放一次、單曲重複、不重複</translation>
    </message>
    <message>
        <source>Switch shuffle or track order on play list</source>
        <translation>切換隨機或順序播放</translation>
    </message>
    <message>
        <source>The file can not be played.</source>
        <translation>無法播放該檔案。</translation>
    </message>
    <message>
        <source>You can change it on the Vorn Converter Window.</source>
        <translation>可在 Vorn Converter 視窗中變更。</translation>
    </message>
    <message>
        <source>Your sound output device is set to 16Bit mode. Please set 32 or 24bit for clear music playback.</source>
        <translation>聲音輸出裝置設定為16Bit模式。為獲得清晰的音樂播放，請設定為32或24bit。</translation>
    </message>
    <message>
        <source>Bass</source>
        <translation>低音</translation>
    </message>
    <message>
        <source>Bass Booster</source>
        <translation>低音增強</translation>
    </message>
    <message>
        <source>Bypass</source>
        <translation>旁路</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Equalizer</source>
        <translation>等化器</translation>
    </message>
    <message>
        <source>Importing iTunes Playlist.
Please wait a moment...</source>
        <translation>正在匯入 iTunes 播放列表。
請稍候...</translation>
    </message>
    <message>
        <source>Mounting SACD ISO RAW Image.
Please wait a moment..</source>
        <translation>正在掛載 SACD ISO RAW 映像。
請稍候..</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>播放</translation>
    </message>
    <message>
        <source>Pre</source>
        <translation>前級</translation>
    </message>
    <message>
        <source>Preview(Less delay)</source>
        <translation>預覽(減少延遲)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>儲存</translation>
    </message>
    <message>
        <source>Tag Editor</source>
        <translation>標籤編輯器</translation>
    </message>
    <message>
        <source>Add from Image File</source>
        <translation>從圖像檔案加入</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>拷貝</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>剪下</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>貼上</translation>
    </message>
    <message>
        <source>Delete All</source>
        <translation>全部刪除</translation>
    </message>
    <message>
        <source>Deletes the meta-entry for all selected songs.</source>
        <translation>刪除所有選取歌曲的此標籤。</translation>
    </message>
    <message>
        <source>File dose not exist.</source>
        <translation>檔案不存在。</translation>
    </message>
    <message>
        <source>Playlist Index</source>
        <translation>播放列表序號</translation>
    </message>
    <message>
        <source>Reading the meta tags for all selected songs.</source>
        <translation>正在讀取所有選取歌曲的標籤。</translation>
    </message>
    <message>
        <source>Selected Items</source>
        <translation>已選項目</translation>
    </message>
    <message>
        <source>Updating the meta tags for all selected songs.</source>
        <translation>正在更新所有選取歌曲的標籤。</translation>
    </message>
    <message>
        <source>Updating the meta tags for selected song.</source>
        <translation>正在更新選取歌曲的標籤。</translation>
    </message>
    <message>
        <source>Vorn Meta Editor</source>
        <translation>Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Vorn Meta Editor Multiple Songs</source>
        <translation>Vorn Meta Editor 多首歌曲</translation>
    </message>
    <message>
        <source>Album Artist</source>
        <translation>專輯演出者</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>專輯</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>演出者</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>註解</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>作曲者</translation>
    </message>
    <message>
        <source>Conductors</source>
        <translation>指揮</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>版權</translation>
    </message>
    <message>
        <source>Disc</source>
        <translation>光碟</translation>
    </message>
    <message>
        <source>Genre</source>
        <translation>類型</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>發行商</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>標題</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>音軌</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>年份</translation>
    </message>
    <message>
        <source>The music library could not be read.</source>
        <translation>無法讀取音樂資料庫。</translation>
    </message>
    <message>
        <source>The playlist file could not be read.</source>
        <translation>無法讀取播放清單檔案。</translation>
    </message>
    <message>
        <source>The playlist file could not be written.</source>
        <translation>無法寫入播放清單檔案。</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>以及另外 %1 個</translation>
    </message>
    <message>
        <source>Do you move the selected files to the Trash?</source>
        <translation>要將所選檔案移到垃圾桶嗎?</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>移到垃圾桶</translation>
    </message>
    <message>
        <source>Do you remove all play list items?</source>
        <translation>要刪除播放清單中的所有項目嗎?</translation>
    </message>
    <message>
        <source>All play list items now will remove forever.</source>
        <translation>播放清單中的所有項目將被永久刪除。</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>打開...</translation>
    </message>
    <message>
        <source>Open Playlist...</source>
        <translation>打開播放列表...</translation>
    </message>
    <message>
        <source>Add Playlist...</source>
        <translation>加入播放列表...</translation>
    </message>
    <message>
        <source>Save Playlist</source>
        <translation>儲存播放列表</translation>
    </message>
    <message>
        <source>Save Playlist As...</source>
        <translation>播放列表另存為...</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編輯</translation>
    </message>
    <message>
        <source>Copy Track Info</source>
        <translation>複製曲目資訊</translation>
    </message>
    <message>
        <source>Copy Playlist</source>
        <translation>複製播放列表</translation>
    </message>
    <message>
        <source>Copy Album Art</source>
        <translation>複製專輯封面</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全選</translation>
    </message>
    <message>
        <source>Revert Playlist</source>
        <translation>還原播放列表</translation>
    </message>
    <message>
        <source>Vorn Player could not read or save one of its files.</source>
        <translation>Vorn Player 無法讀取或儲存其某個檔案。</translation>
    </message>
</context>
</TS>
