<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Localizable</name>
    <message>
        <source>Album Art</source>
        <translation>专辑封面</translation>
    </message>
    <message>
        <source>All Genre</source>
        <translation>所有流派</translation>
    </message>
    <message>
        <source>Allow Permission</source>
        <translation>允许访问</translation>
    </message>
    <message>
        <source>Always on top of all windows</source>
        <translation>始终位于所有窗口之上</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>应用程序</translation>
    </message>
    <message>
        <source>Audio Codec &amp; Format</source>
        <translation>音频编码与格式</translation>
    </message>
    <message>
        <source>Audio Devices</source>
        <translation>音频设备</translation>
    </message>
    <message>
        <source>Audio MIDI Setup</source>
        <translation>音频设置</translation>
    </message>
    <message>
        <source>Auto Sort Off</source>
        <translation>关闭自动排序</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Title</source>
        <translation>按专辑/标题自动排序</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Track</source>
        <translation>按专辑/曲目自动排序</translation>
    </message>
    <message>
        <source>Avoid entering screen saver mode during music playback</source>
        <translation>播放音乐时不进入屏幕保护模式</translation>
    </message>
    <message>
        <source>Canceling conversion job</source>
        <translation>正在取消转换</translation>
    </message>
    <message>
        <source>Changed entering screen saver mode setting.</source>
        <translation>屏幕保护设置已更改。</translation>
    </message>
    <message>
        <source>Chinese (Simplified)</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>Chinese (Traditional)</source>
        <translation>繁体中文</translation>
    </message>
    <message>
        <source>Choose Output Directory</source>
        <translation>选择输出文件夹</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Controls</source>
        <translation>控制</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>转换</translation>
    </message>
    <message>
        <source>Convert All</source>
        <translation>全部转换</translation>
    </message>
    <message>
        <source>Convert Selected</source>
        <translation>转换所选</translation>
    </message>
    <message>
        <source>Convert Selected Files</source>
        <translation>转换所选文件</translation>
    </message>
    <message>
        <source>Converting Song</source>
        <translation>正在转换歌曲</translation>
    </message>
    <message>
        <source>Cross Fade Time</source>
        <translation>交叉淡入淡出时间</translation>
    </message>
    <message>
        <source>DAC Control Mode</source>
        <translation>DAC 控制模式</translation>
    </message>
    <message>
        <source>DAC sample rate control by song's sample rate</source>
        <translation>按歌曲的采样率控制 DAC 采样率</translation>
    </message>
    <message>
        <source>Default Format</source>
        <translation>默认格式</translation>
    </message>
    <message>
        <source>Delete and Move to Trash</source>
        <translation>删除并移到废纸篓</translation>
    </message>
    <message>
        <source>Delete from Playlist</source>
        <translation>从播放列表删除</translation>
    </message>
    <message>
        <source>Delete playlist before opening the entire folder or a playlist</source>
        <translation>打开整个文件夹或播放列表前清空播放列表</translation>
    </message>
    <message>
        <source>Do you edit meta info all selected items?</source>
        <translation>要编辑所有选中项目的元信息吗?</translation>
    </message>
    <message>
        <source>Edit All</source>
        <translation>全部编辑</translation>
    </message>
    <message>
        <source>Edit Tags of Selected Files</source>
        <translation>编辑所选文件的标签</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英语</translation>
    </message>
    <message>
        <source>Equalizer Mode</source>
        <translation>均衡器模式</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>File Read/write error</source>
        <translation>文件读写错误</translation>
    </message>
    <message>
        <source>File Rename</source>
        <translation>重命名文件</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Files outside the sheet&apos;s folder</source>
        <translation>CUE 文件夹以外的文件</translation>
    </message>
    <message>
        <source>Tracks shorter than the sheet says</source>
        <translation>比 CUE 表所述更短的音轨</translation>
    </message>
    <message>
        <source>Tracks not written</source>
        <translation>未写入的音轨</translation>
    </message>
    <message>
        <source>The CUE sheet holds no tracks.</source>
        <translation>CUE 表中没有音轨。</translation>
    </message>
    <message>
        <source>The CUE sheet cannot be read.</source>
        <translation>无法读取 CUE 表。</translation>
    </message>
    <message>
        <source>The output folder must be a full path.</source>
        <translation>输出文件夹必须是完整路径。</translation>
    </message>
    <message>
        <source>File Not Selected.</source>
        <translation>未选择文件。</translation>
    </message>
    <message>
        <source>Forced Pregain when playing a DSD file.</source>
        <translation>播放 DSD 文件时强制前级增益</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>格式</translation>
    </message>
    <message>
        <source>Format Converter</source>
        <translation>格式转换器</translation>
    </message>
    <message>
        <source>French</source>
        <translation>法语</translation>
    </message>
    <message>
        <source>Gapless Play</source>
        <translation>无缝播放</translation>
    </message>
    <message>
        <source>German</source>
        <translation>德语</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Hide Album Art</source>
        <translation>隐藏专辑封面</translation>
    </message>
    <message>
        <source>Hide Equalizer</source>
        <translation>隐藏均衡器</translation>
    </message>
    <message>
        <source>Hide Vorn Converter</source>
        <translation>隐藏 Vorn Converter</translation>
    </message>
    <message>
        <source>Hide Vorn Meta Editor</source>
        <translation>隐藏 Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Hide Vorn Player</source>
        <translation>隐藏 Vorn Player</translation>
    </message>
    <message>
        <source>Import iTunes Playlist</source>
        <translation>导入 iTunes 播放列表</translation>
    </message>
    <message>
        <source>Install a mixer program such as pavucontrol.</source>
        <translation>请安装 pavucontrol 等混音器程序。</translation>
    </message>
    <message>
        <source>It may add or modify all the selected item&apos;s meta information. On slower systems it may take longer preparation. Please wait a minute.</source>
        <translation>这可能会添加或修改所有选中项目的元信息。在较慢的系统上准备可能需要更长时间。请稍候。</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>日语</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>韩语</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Meta Editor</source>
        <translation>元数据编辑器</translation>
    </message>
    <message>
        <source>Meta Information</source>
        <translation>元信息</translation>
    </message>
    <message>
        <source>More Information</source>
        <translation>更多信息</translation>
    </message>
    <message>
        <source>Multi Tasking</source>
        <translation>多任务</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>静音</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一首</translation>
    </message>
    <message>
        <source>No Repeat</source>
        <translation>不重复</translation>
    </message>
    <message>
        <source>No program for the audio settings was found.</source>
        <translation>未找到音频设置程序。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>好</translation>
    </message>
    <message>
        <source>Open Sound Editor</source>
        <translation>打开音频编辑器</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>输出</translation>
    </message>
    <message>
        <source>Output Directory</source>
        <translation>输出文件夹</translation>
    </message>
    <message>
        <source>Output File Name Format</source>
        <translation>输出文件名格式</translation>
    </message>
    <message>
        <source>Output Location &amp; File Name</source>
        <translation>输出位置与文件名</translation>
    </message>
    <message>
        <source>Over Sampling Filter</source>
        <translation>过采样滤波器</translation>
    </message>
    <message>
        <source>Oversamping Bit</source>
        <translation>过采样位深</translation>
    </message>
    <message>
        <source>Oversamping Rate</source>
        <translation>过采样率</translation>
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
        <translation>播放/暂停</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>播放列表</translation>
    </message>
    <message>
        <source>Please wait for the remain conversion progress to complete.</source>
        <translation>请等待剩余的转换完成。</translation>
    </message>
    <message>
        <source>Please wait until the current split has finished.</source>
        <translation>请等待当前分割完成。</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>偏好设置</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>偏好设置...</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>上一首</translation>
    </message>
    <message>
        <source>Quit Application after closing window</source>
        <translation>关闭窗口后退出应用程序</translation>
    </message>
    <message>
        <source>Quit Vorn Player</source>
        <translation>退出 Vorn Player</translation>
    </message>
    <message>
        <source>Quit again when the tags have been written, so that no file is left half written.</source>
        <translation>请在标签写入完成后再退出，以免文件只写了一半。</translation>
    </message>
    <message>
        <source>Refresh Playlist</source>
        <translation>刷新播放列表</translation>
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
        <translation>全部重复</translation>
    </message>
    <message>
        <source>Repeat One</source>
        <translation>单曲重复</translation>
    </message>
    <message>
        <source>Restore Default Settings</source>
        <translation>恢复默认设置</translation>
    </message>
    <message>
        <source>Same as source file</source>
        <translation>与源文件相同</translation>
    </message>
    <message>
        <source>Sampling Format</source>
        <translation>采样格式</translation>
    </message>
    <message>
        <source>Sandbox Permisson</source>
        <translation>文件夹访问权限</translation>
    </message>
    <message>
        <source>Save to Same Folder As Source</source>
        <translation>保存到源文件所在文件夹</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Search Artist in </source>
        <translation>搜索艺人: </translation>
    </message>
    <message>
        <source>Search Artist in Store</source>
        <translation>在商店搜索艺人</translation>
    </message>
    <message>
        <source>Search Artist on Video Site</source>
        <translation>在视频网站搜索艺人</translation>
    </message>
    <message>
        <source>Search Artist on the Web</source>
        <translation>在网上搜索艺人</translation>
    </message>
    <message>
        <source>Search Title in </source>
        <translation>搜索标题: </translation>
    </message>
    <message>
        <source>Search Title in Store</source>
        <translation>在商店搜索标题</translation>
    </message>
    <message>
        <source>Search Title on Video Site</source>
        <translation>在视频网站搜索标题</translation>
    </message>
    <message>
        <source>Search Title on the Web</source>
        <translation>在网上搜索标题</translation>
    </message>
    <message>
        <source>Search Web</source>
        <translation>网络搜索</translation>
    </message>
    <message>
        <source>Second</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>Select a file(s) from the music list first.</source>
        <translation>请先从音乐列表中选择文件。</translation>
    </message>
    <message>
        <source>Select Output Directory for Converted Music Files.</source>
        <translation>请选择转换后音乐文件的输出文件夹。</translation>
    </message>
    <message>
        <source>Selected Song(s)</source>
        <translation>已选歌曲</translation>
    </message>
    <message>
        <source>Set As Default Format</source>
        <translation>设为默认格式</translation>
    </message>
    <message>
        <source>Show Album Art</source>
        <translation>显示专辑封面</translation>
    </message>
    <message>
        <source>Show Equalizer</source>
        <translation>显示均衡器</translation>
    </message>
    <message>
        <source>Show in Finder</source>
        <translation>在文件管理器中显示</translation>
    </message>
    <message>
        <source>Show Vorn Converter</source>
        <translation>显示 Vorn Converter</translation>
    </message>
    <message>
        <source>Show Vorn Meta Editor</source>
        <translation>显示 Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Show Vorn Player</source>
        <translation>显示 Vorn Player</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>在文件管理器中显示</translation>
    </message>
    <message>
        <source>Shuffle</source>
        <translation>随机播放</translation>
    </message>
    <message>
        <source>Sort by Album/Title</source>
        <translation>按专辑/标题排序</translation>
    </message>
    <message>
        <source>Sort by Album/Track</source>
        <translation>按专辑/曲目排序</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Title</source>
        <translation>按专辑/标题排序</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Track</source>
        <translation>按专辑/音轨排序</translation>
    </message>
    <message>
        <source>Sound Editor</source>
        <translation>音频编辑器</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>西班牙语</translation>
    </message>
    <message>
        <source>Splitting SACD ISO file to each tracks. Track files will be saved same folder as the ISO file</source>
        <translation>正在将 SACD ISO 文件分割为各音轨。音轨文件将保存到所选文件夹。</translation>
    </message>
    <message>
        <source>Splitting single CD file to each tracks. Track files will be saved same folder as the CUE file</source>
        <translation>正在将 CD 文件分割为各音轨。音轨文件将保存到所选文件夹。</translation>
    </message>
    <message>
        <source>Split Each Tracks</source>
        <translation>按音轨分割</translation>
    </message>
    <message>
        <source>Split Each Tracks to DFF</source>
        <translation>按音轨分割为 DFF</translation>
    </message>
    <message>
        <source>Split Each Tracks to DSF</source>
        <translation>按音轨分割为 DSF</translation>
    </message>
    <message>
        <source>System Default Device</source>
        <translation>系统默认设备</translation>
    </message>
    <message>
        <source>The folder permission could not be stored.</source>
        <translation>无法保存文件夹权限。</translation>
    </message>
    <message>
        <source>The language change is applied after the program is restarted.</source>
        <translation>语言更改将在程序重新启动后生效。</translation>
    </message>
    <message>
        <source>The screen saver mode setting has been changed. Please restart Vorn Player to apply the settings.</source>
        <translation>屏幕保护模式设置已更改。请重新启动 Vorn Player 以应用设置。</translation>
    </message>
    <message>
        <source>The album art of this file cannot be changed.</source>
        <translation>无法更改此文件的专辑封面。</translation>
    </message>
    <message>
        <source>The tags could not be saved.</source>
        <translation>无法保存标签。</translation>
    </message>
    <message>
        <source>The splitter is still running.</source>
        <translation>分割仍在进行。</translation>
    </message>
    <message>
        <source>Total Song(s)</source>
        <translation>歌曲总数</translation>
    </message>
    <message>
        <source>Vorn Player</source>
        <translation>Vorn Player</translation>
    </message>
    <message>
        <source>Vorn Player Help</source>
        <translation>Vorn Player 帮助</translation>
    </message>
    <message>
        <source>Vorn Player Manual</source>
        <translation>Vorn Player 手册</translation>
    </message>
    <message>
        <source>Vorn Player could not read this file. Choose the folder that holds your music, or the whole disk, to let it read the files there.</source>
        <translation>Vorn Player 无法读取此文件。请选择存放音乐的文件夹或整个磁盘，以便读取其中的文件。</translation>
    </message>
    <message>
        <source>Vorn Player is busy rewriting a file.</source>
        <translation>Vorn Player 正在重写文件。</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>窗口</translation>
    </message>
    <message>
        <source>A broken music file. Please check!</source>
        <translation>音乐文件已损坏，请检查！</translation>
    </message>
    <message>
        <source>Audio device initialization error.</source>
        <translation>音频设备初始化错误。</translation>
    </message>
    <message>
        <source>Change Settings</source>
        <translation>更改设置</translation>
    </message>
    <message>
        <source>Decrease Volume</source>
        <translation>降低音量</translation>
    </message>
    <message>
        <source>Delete all items on play list</source>
        <translation>删除全部项目</translation>
    </message>
    <message>
        <source>Delete selected item(s) on play list</source>
        <translation>删除选中的项目</translation>
    </message>
    <message>
        <source>Do you want to change the format of the sound output device?</source>
        <translation>要更改声音输出设备的格式吗？</translation>
    </message>
    <message>
        <source>Export play list file</source>
        <translation>导出播放列表文件</translation>
    </message>
    <message>
        <source>%1 files in a row do not exist. Playback stopped.</source>
        <translation>连续 %1 个文件不存在。已停止播放。</translation>
    </message>
    <message>
        <source>File does not exist.</source>
        <translation>文件不存在。</translation>
    </message>
    <message>
        <source>Import play list file</source>
        <translation>导入播放列表文件</translation>
    </message>
    <message>
        <source>Increase Volume</source>
        <translation>提高音量</translation>
    </message>
    <message>
        <source>Keep Use</source>
        <translation>继续使用</translation>
    </message>
    <message>
        <source>Mute on or off</source>
        <translation>开启或关闭静音</translation>
    </message>
    <message>
        <source>My Playlist</source>
        <translation>我的播放列表</translation>
    </message>
    <message>
        <source>No More Warnings</source>
        <translation>不再警告</translation>
    </message>
    <message>
        <source>Play next muic file on play list</source>
        <translation>播放列表中的下一首</translation>
    </message>
    <message>
        <source>Play or restart music file</source>
        <translation>播放或重新开始</translation>
    </message>
    <message>
        <source>Play previous muic file on play list</source>
        <translation>播放列表中的上一首</translation>
    </message>
    <message>
        <source>Please restart the application.</source>
        <translation>请重新启动应用程序。</translation>
    </message>
    <message>
        <source>Seek 10 seconds backward</source>
        <translation>后退10秒</translation>
    </message>
    <message>
        <source>Seek 10 seconds forward</source>
        <translation>前进10秒</translation>
    </message>
    <message>
        <source>Set current playing time to A repeat</source>
        <translation>将当前播放时间设为A重复点</translation>
    </message>
    <message>
        <source>Set current playing time to B repeat</source>
        <translation>将当前播放时间设为B重复点</translation>
    </message>
    <message>
        <source>Switch repeat mode to repeat all on play list or play list once or only one song or none</source>
        <translation>切换重复模式：全部重复、播放一次、单曲重复、不重复</translation>
    </message>
    <message>
        <source>Switch shuffle or track order on play list</source>
        <translation>切换随机或顺序播放</translation>
    </message>
    <message>
        <source>The file can not be played.</source>
        <translation>无法播放该文件。</translation>
    </message>
    <message>
        <source>You can change it on the Vorn Converter Window.</source>
        <translation>可在 Vorn Converter 窗口中更改。</translation>
    </message>
    <message>
        <source>Your sound output device is set to 16Bit mode. Please set 32 or 24bit for clear music playback.</source>
        <translation>声音输出设备设置为16Bit模式。为获得清晰的音乐播放，请设置为32或24bit。</translation>
    </message>
    <message>
        <source>Bass</source>
        <translation>低音</translation>
    </message>
    <message>
        <source>Bass Booster</source>
        <translation>低音增强</translation>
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
        <translation>均衡器</translation>
    </message>
    <message>
        <source>Importing iTunes Playlist.
Please wait a moment...</source>
        <translation>正在导入 iTunes 播放列表。
请稍候...</translation>
    </message>
    <message>
        <source>Mounting SACD ISO RAW Image.
Please wait a moment..</source>
        <translation>正在装载 SACD ISO RAW 映像。
请稍候..</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>播放</translation>
    </message>
    <message>
        <source>Pre</source>
        <translation>前级</translation>
    </message>
    <message>
        <source>Preview(Less delay)</source>
        <translation>预览(减少延迟)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Tag Editor</source>
        <translation>标签编辑器</translation>
    </message>
    <message>
        <source>Add from Image File</source>
        <translation>从图像文件添加</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>剪切</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>粘贴</translation>
    </message>
    <message>
        <source>Delete All</source>
        <translation>全部删除</translation>
    </message>
    <message>
        <source>Deletes the meta-entry for all selected songs.</source>
        <translation>删除所有选中歌曲的此标签。</translation>
    </message>
    <message>
        <source>File dose not exist.</source>
        <translation>文件不存在。</translation>
    </message>
    <message>
        <source>Playlist Index</source>
        <translation>播放列表序号</translation>
    </message>
    <message>
        <source>Reading the meta tags for all selected songs.</source>
        <translation>正在读取所有选中歌曲的标签。</translation>
    </message>
    <message>
        <source>Selected Items</source>
        <translation>已选项目</translation>
    </message>
    <message>
        <source>Updating the meta tags for all selected songs.</source>
        <translation>正在更新所有选中歌曲的标签。</translation>
    </message>
    <message>
        <source>Updating the meta tags for selected song.</source>
        <translation>正在更新选中歌曲的标签。</translation>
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
        <translation>专辑艺人</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>专辑</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>艺人</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>注释</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>作曲者</translation>
    </message>
    <message>
        <source>Conductors</source>
        <translation>指挥</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>版权</translation>
    </message>
    <message>
        <source>Disc</source>
        <translation>光盘</translation>
    </message>
    <message>
        <source>Genre</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>发行商</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>音轨</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>年份</translation>
    </message>
    <message>
        <source>The music library could not be read.</source>
        <translation>无法读取音乐资料库。</translation>
    </message>
    <message>
        <source>The playlist file could not be read.</source>
        <translation>无法读取播放列表文件。</translation>
    </message>
    <message>
        <source>The playlist file could not be written.</source>
        <translation>无法写入播放列表文件。</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>以及另外 %1 个</translation>
    </message>
    <message>
        <source>Do you move the selected files to the Trash?</source>
        <translation>要将所选文件移到废纸篓吗?</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>移到废纸篓</translation>
    </message>
    <message>
        <source>Do you remove all play list items?</source>
        <translation>要删除播放列表中的所有项目吗?</translation>
    </message>
    <message>
        <source>All play list items now will remove forever.</source>
        <translation>播放列表中的所有项目将被永久删除。</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>打开...</translation>
    </message>
    <message>
        <source>Open Playlist...</source>
        <translation>打开播放列表...</translation>
    </message>
    <message>
        <source>Add Playlist...</source>
        <translation>添加播放列表...</translation>
    </message>
    <message>
        <source>Save Playlist</source>
        <translation>保存播放列表</translation>
    </message>
    <message>
        <source>Save Playlist As...</source>
        <translation>播放列表另存为...</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>编辑</translation>
    </message>
    <message>
        <source>Copy Track Info</source>
        <translation>复制曲目信息</translation>
    </message>
    <message>
        <source>Copy Playlist</source>
        <translation>复制播放列表</translation>
    </message>
    <message>
        <source>Copy Album Art</source>
        <translation>复制专辑封面</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>Revert Playlist</source>
        <translation>还原播放列表</translation>
    </message>
    <message>
        <source>Vorn Player could not read or save one of its files.</source>
        <translation>Vorn Player 无法读取或保存其某个文件。</translation>
    </message>
</context>
</TS>
