<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Localizable</name>
    <message>
        <source>Album Art</source>
        <translation>アルバムアート</translation>
    </message>
    <message>
        <source>All Genre</source>
        <translation>すべてのジャンル</translation>
    </message>
    <message>
        <source>Allow Permission</source>
        <translation>許可する</translation>
    </message>
    <message>
        <source>Always on top of all windows</source>
        <translation>常にすべてのウインドウの手前に表示</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>アプリケーション</translation>
    </message>
    <message>
        <source>Audio Codec &amp; Format</source>
        <translation>オーディオコーデックと形式</translation>
    </message>
    <message>
        <source>Audio Devices</source>
        <translation>オーディオ装置</translation>
    </message>
    <message>
        <source>Audio MIDI Setup</source>
        <translation>オーディオ設定</translation>
    </message>
    <message>
        <source>Auto Sort Off</source>
        <translation>自動並べ替えオフ</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Title</source>
        <translation>アルバム／タイトルで自動並べ替え</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Track</source>
        <translation>アルバム／トラックで自動並べ替え</translation>
    </message>
    <message>
        <source>Avoid entering screen saver mode during music playback</source>
        <translation>音楽再生中はスクリーンセーバーを起動しない</translation>
    </message>
    <message>
        <source>Canceling conversion job</source>
        <translation>変換を中止しています</translation>
    </message>
    <message>
        <source>Changed entering screen saver mode setting.</source>
        <translation>スクリーンセーバーの設定を変更しました。</translation>
    </message>
    <message>
        <source>Chinese (Simplified)</source>
        <translation>中国語（簡体字）</translation>
    </message>
    <message>
        <source>Chinese (Traditional)</source>
        <translation>中国語（繁体字）</translation>
    </message>
    <message>
        <source>Choose Output Directory</source>
        <translation>出力フォルダを選択</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Controls</source>
        <translation>コントロール</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>変換</translation>
    </message>
    <message>
        <source>Convert All</source>
        <translation>すべて変換</translation>
    </message>
    <message>
        <source>Convert Selected</source>
        <translation>選択項目を変換</translation>
    </message>
    <message>
        <source>Convert Selected Files</source>
        <translation>選択したファイルを変換</translation>
    </message>
    <message>
        <source>Converting Song</source>
        <translation>変換中の曲</translation>
    </message>
    <message>
        <source>Cross Fade Time</source>
        <translation>クロスフェード時間</translation>
    </message>
    <message>
        <source>DAC Control Mode</source>
        <translation>DAC 制御モード</translation>
    </message>
    <message>
        <source>DAC sample rate control by song's sample rate</source>
        <translation>曲のサンプルレートに合わせて DAC のサンプルレートを制御</translation>
    </message>
    <message>
        <source>Default Format</source>
        <translation>デフォルトの形式</translation>
    </message>
    <message>
        <source>Delete and Move to Trash</source>
        <translation>削除してゴミ箱に移動</translation>
    </message>
    <message>
        <source>Delete from Playlist</source>
        <translation>プレイリストから削除</translation>
    </message>
    <message>
        <source>Delete playlist before opening the entire folder or a playlist</source>
        <translation>フォルダ全体やプレイリストを開く前にプレイリストを消去</translation>
    </message>
    <message>
        <source>Do you edit meta info all selected items?</source>
        <translation>選択したすべての項目のメタ情報を編集しますか?</translation>
    </message>
    <message>
        <source>Edit All</source>
        <translation>すべて編集</translation>
    </message>
    <message>
        <source>Edit Tags of Selected Files</source>
        <translation>選択したファイルのタグを編集</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英語</translation>
    </message>
    <message>
        <source>Equalizer Mode</source>
        <translation>イコライザモード</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>File Read/write error</source>
        <translation>ファイル読み書きエラー</translation>
    </message>
    <message>
        <source>File Rename</source>
        <translation>ファイル名変更</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Files outside the sheet&apos;s folder</source>
        <translation>CUEシートのフォルダー外のファイル</translation>
    </message>
    <message>
        <source>Tracks shorter than the sheet says</source>
        <translation>CUEシートより短いトラック</translation>
    </message>
    <message>
        <source>Tracks not written</source>
        <translation>書き出せなかったトラック</translation>
    </message>
    <message>
        <source>The CUE sheet holds no tracks.</source>
        <translation>CUEシートにトラックがありません。</translation>
    </message>
    <message>
        <source>The CUE sheet cannot be read.</source>
        <translation>CUEシートを読み込めません。</translation>
    </message>
    <message>
        <source>The output folder must be a full path.</source>
        <translation>出力フォルダはフルパスで指定してください。</translation>
    </message>
    <message>
        <source>File Not Selected.</source>
        <translation>ファイルが選択されていません。</translation>
    </message>
    <message>
        <source>Forced Pregain when playing a DSD file.</source>
        <translation>DSD ファイル再生時にプリゲインを適用</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>フォーマット</translation>
    </message>
    <message>
        <source>Format Converter</source>
        <translation>フォーマット変換</translation>
    </message>
    <message>
        <source>French</source>
        <translation>フランス語</translation>
    </message>
    <message>
        <source>Gapless Play</source>
        <translation>ギャップレス再生</translation>
    </message>
    <message>
        <source>German</source>
        <translation>ドイツ語</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>ヘルプ</translation>
    </message>
    <message>
        <source>Hide Album Art</source>
        <translation>アルバムアートを隠す</translation>
    </message>
    <message>
        <source>Hide Equalizer</source>
        <translation>イコライザを隠す</translation>
    </message>
    <message>
        <source>Hide Vorn Converter</source>
        <translation>Vorn Converter を隠す</translation>
    </message>
    <message>
        <source>Hide Vorn Meta Editor</source>
        <translation>Vorn Meta Editor を隠す</translation>
    </message>
    <message>
        <source>Hide Vorn Player</source>
        <translation>Vorn Player を隠す</translation>
    </message>
    <message>
        <source>Import iTunes Playlist</source>
        <translation>iTunes プレイリストを読み込む</translation>
    </message>
    <message>
        <source>Install a mixer program such as pavucontrol.</source>
        <translation>pavucontrol などのミキサープログラムをインストールしてください。</translation>
    </message>
    <message>
        <source>It may add or modify all the selected item&apos;s meta information. On slower systems it may take longer preparation. Please wait a minute.</source>
        <translation>選択したすべての項目のメタ情報が追加または変更されます。遅いシステムでは準備に時間がかかることがあります。しばらくお待ちください。</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>日本語</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>韓国語</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>言語</translation>
    </message>
    <message>
        <source>Meta Editor</source>
        <translation>メタエディタ</translation>
    </message>
    <message>
        <source>Meta Information</source>
        <translation>メタ情報</translation>
    </message>
    <message>
        <source>More Information</source>
        <translation>詳しい情報</translation>
    </message>
    <message>
        <source>Multi Tasking</source>
        <translation>同時処理</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>消音</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>No Repeat</source>
        <translation>リピートなし</translation>
    </message>
    <message>
        <source>No program for the audio settings was found.</source>
        <translation>オーディオ設定のプログラムが見つかりません。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Open Sound Editor</source>
        <translation>サウンドエディタを開く</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>出力</translation>
    </message>
    <message>
        <source>Output Directory</source>
        <translation>出力フォルダ</translation>
    </message>
    <message>
        <source>Output File Name Format</source>
        <translation>出力ファイル名の形式</translation>
    </message>
    <message>
        <source>Output Location &amp; File Name</source>
        <translation>出力先とファイル名</translation>
    </message>
    <message>
        <source>Over Sampling Filter</source>
        <translation>オーバーサンプリングフィルタ</translation>
    </message>
    <message>
        <source>Oversamping Bit</source>
        <translation>オーバーサンプリングビット</translation>
    </message>
    <message>
        <source>Oversamping Rate</source>
        <translation>オーバーサンプリングレート</translation>
    </message>
    <message>
        <source>Play All</source>
        <translation>すべて再生</translation>
    </message>
    <message>
        <source>Play List Once</source>
        <translation>リストを1回再生</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>再生／一時停止</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>プレイリスト</translation>
    </message>
    <message>
        <source>Please wait for the remain conversion progress to complete.</source>
        <translation>残りの変換が終わるまでお待ちください。</translation>
    </message>
    <message>
        <source>Please wait until the current split has finished.</source>
        <translation>現在の分割が終わるまでお待ちください。</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>環境設定</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>環境設定...</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>前へ</translation>
    </message>
    <message>
        <source>Quit Application after closing window</source>
        <translation>ウインドウを閉じたらアプリケーションを終了</translation>
    </message>
    <message>
        <source>Quit Vorn Player</source>
        <translation>Vorn Player を終了</translation>
    </message>
    <message>
        <source>Quit again when the tags have been written, so that no file is left half written.</source>
        <translation>タグの書き込みが終わってから終了してください。ファイルが壊れるのを防ぎます。</translation>
    </message>
    <message>
        <source>Refresh Playlist</source>
        <translation>プレイリストを更新</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Remove All</source>
        <translation>すべて削除</translation>
    </message>
    <message>
        <source>Remove Done</source>
        <translation>完了分を削除</translation>
    </message>
    <message>
        <source>Repeat All</source>
        <translation>全曲リピート</translation>
    </message>
    <message>
        <source>Repeat One</source>
        <translation>1曲リピート</translation>
    </message>
    <message>
        <source>Restore Default Settings</source>
        <translation>初期設定に戻す</translation>
    </message>
    <message>
        <source>Same as source file</source>
        <translation>元ファイルと同じ</translation>
    </message>
    <message>
        <source>Sampling Format</source>
        <translation>サンプリング形式</translation>
    </message>
    <message>
        <source>Sandbox Permisson</source>
        <translation>フォルダへのアクセス許可</translation>
    </message>
    <message>
        <source>Save to Same Folder As Source</source>
        <translation>元ファイルと同じフォルダに保存</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>検索</translation>
    </message>
    <message>
        <source>Search Artist in </source>
        <translation>アーティストを検索: </translation>
    </message>
    <message>
        <source>Search Artist in Store</source>
        <translation>ストアでアーティストを検索</translation>
    </message>
    <message>
        <source>Search Artist on Video Site</source>
        <translation>動画サイトでアーティストを検索</translation>
    </message>
    <message>
        <source>Search Artist on the Web</source>
        <translation>Web でアーティストを検索</translation>
    </message>
    <message>
        <source>Search Title in </source>
        <translation>タイトルを検索: </translation>
    </message>
    <message>
        <source>Search Title in Store</source>
        <translation>ストアでタイトルを検索</translation>
    </message>
    <message>
        <source>Search Title on Video Site</source>
        <translation>動画サイトでタイトルを検索</translation>
    </message>
    <message>
        <source>Search Title on the Web</source>
        <translation>Web でタイトルを検索</translation>
    </message>
    <message>
        <source>Search Web</source>
        <translation>Web 検索</translation>
    </message>
    <message>
        <source>Second</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>Select a file(s) from the music list first.</source>
        <translation>先に音楽リストからファイルを選択してください。</translation>
    </message>
    <message>
        <source>Select Output Directory for Converted Music Files.</source>
        <translation>変換した音楽ファイルの保存先フォルダを選んでください。</translation>
    </message>
    <message>
        <source>Selected Song(s)</source>
        <translation>選択した曲</translation>
    </message>
    <message>
        <source>Set As Default Format</source>
        <translation>デフォルトの形式に設定</translation>
    </message>
    <message>
        <source>Show Album Art</source>
        <translation>アルバムアートを表示</translation>
    </message>
    <message>
        <source>Show Equalizer</source>
        <translation>イコライザを表示</translation>
    </message>
    <message>
        <source>Show in Finder</source>
        <translation>ファイルマネージャで表示</translation>
    </message>
    <message>
        <source>Show Vorn Converter</source>
        <translation>Vorn Converter を表示</translation>
    </message>
    <message>
        <source>Show Vorn Meta Editor</source>
        <translation>Vorn Meta Editor を表示</translation>
    </message>
    <message>
        <source>Show Vorn Player</source>
        <translation>Vorn Player を表示</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>ファイルマネージャで表示</translation>
    </message>
    <message>
        <source>Shuffle</source>
        <translation>シャッフル</translation>
    </message>
    <message>
        <source>Sort by Album/Title</source>
        <translation>アルバム／タイトルで並べ替え</translation>
    </message>
    <message>
        <source>Sort by Album/Track</source>
        <translation>アルバム／トラックで並べ替え</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Title</source>
        <translation>アルバム/タイトル順に並べ替え</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Track</source>
        <translation>アルバム/トラック順に並べ替え</translation>
    </message>
    <message>
        <source>Sound Editor</source>
        <translation>サウンドエディタ</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>スペイン語</translation>
    </message>
    <message>
        <source>Splitting SACD ISO file to each tracks. Track files will be saved same folder as the ISO file</source>
        <translation>SACD ISOファイルをトラックごとに分割しています。トラックファイルは選択したフォルダに保存されます。</translation>
    </message>
    <message>
        <source>Splitting single CD file to each tracks. Track files will be saved same folder as the CUE file</source>
        <translation>CDファイルをトラックごとに分割しています。トラックファイルは選択したフォルダに保存されます。</translation>
    </message>
    <message>
        <source>Split Each Tracks</source>
        <translation>トラックごとに分割</translation>
    </message>
    <message>
        <source>Split Each Tracks to DFF</source>
        <translation>トラックごとに DFF に分割</translation>
    </message>
    <message>
        <source>Split Each Tracks to DSF</source>
        <translation>トラックごとに DSF に分割</translation>
    </message>
    <message>
        <source>System Default Device</source>
        <translation>システムのデフォルト装置</translation>
    </message>
    <message>
        <source>The folder permission could not be stored.</source>
        <translation>フォルダの許可を保存できませんでした。</translation>
    </message>
    <message>
        <source>The language change is applied after the program is restarted.</source>
        <translation>言語の変更はプログラムの再起動後に反映されます。</translation>
    </message>
    <message>
        <source>The screen saver mode setting has been changed. Please restart Vorn Player to apply the settings.</source>
        <translation>スクリーンセーバーの設定を変更しました。設定を反映するには Vorn Player を再起動してください。</translation>
    </message>
    <message>
        <source>The album art of this file cannot be changed.</source>
        <translation>このファイルのアルバムアートは変更できません。</translation>
    </message>
    <message>
        <source>The tags could not be saved.</source>
        <translation>タグを保存できませんでした。</translation>
    </message>
    <message>
        <source>The splitter is still running.</source>
        <translation>分割はまだ実行中です。</translation>
    </message>
    <message>
        <source>Total Song(s)</source>
        <translation>曲の合計</translation>
    </message>
    <message>
        <source>Vorn Player</source>
        <translation>Vorn Player</translation>
    </message>
    <message>
        <source>Vorn Player Help</source>
        <translation>Vorn Player ヘルプ</translation>
    </message>
    <message>
        <source>Vorn Player Manual</source>
        <translation>Vorn Player マニュアル</translation>
    </message>
    <message>
        <source>Vorn Player could not read this file. Choose the folder that holds your music, or the whole disk, to let it read the files there.</source>
        <translation>Vorn Player はこのファイルを読み込めませんでした。音楽のあるフォルダ、またはディスク全体を選ぶと、その中のファイルを読み込めるようになります。</translation>
    </message>
    <message>
        <source>Vorn Player is busy rewriting a file.</source>
        <translation>Vorn Player はファイルを書き換えています。</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>ウインドウ</translation>
    </message>
    <message>
        <source>A broken music file. Please check!</source>
        <translation>壊れた音楽ファイルです。確認してください！</translation>
    </message>
    <message>
        <source>Audio device initialization error.</source>
        <translation>オーディオデバイスの初期化エラーです。</translation>
    </message>
    <message>
        <source>Change Settings</source>
        <translation>設定を変更</translation>
    </message>
    <message>
        <source>Decrease Volume</source>
        <translation>音量を下げる</translation>
    </message>
    <message>
        <source>Delete all items on play list</source>
        <translation>すべての項目を削除</translation>
    </message>
    <message>
        <source>Delete selected item(s) on play list</source>
        <translation>選択した項目を削除</translation>
    </message>
    <message>
        <source>Do you want to change the format of the sound output device?</source>
        <translation>サウンド出力デバイスのフォーマットを変更しますか？</translation>
    </message>
    <message>
        <source>Export play list file</source>
        <translation>プレイリストファイルを書き出す</translation>
    </message>
    <message>
        <source>%1 files in a row do not exist. Playback stopped.</source>
        <translation>%1 個のファイルが続けて見つかりません。再生を停止しました。</translation>
    </message>
    <message>
        <source>File does not exist.</source>
        <translation>ファイルが存在しません。</translation>
    </message>
    <message>
        <source>Import play list file</source>
        <translation>プレイリストファイルを読み込む</translation>
    </message>
    <message>
        <source>Increase Volume</source>
        <translation>音量を上げる</translation>
    </message>
    <message>
        <source>Keep Use</source>
        <translation>このまま使用</translation>
    </message>
    <message>
        <source>Mute on or off</source>
        <translation>ミュートのオン/オフ</translation>
    </message>
    <message>
        <source>My Playlist</source>
        <translation>マイプレイリスト</translation>
    </message>
    <message>
        <source>No More Warnings</source>
        <translation>今後警告しない</translation>
    </message>
    <message>
        <source>Play next muic file on play list</source>
        <translation>プレイリストの次の曲を再生</translation>
    </message>
    <message>
        <source>Play or restart music file</source>
        <translation>曲を再生または再開</translation>
    </message>
    <message>
        <source>Play previous muic file on play list</source>
        <translation>プレイリストの前の曲を再生</translation>
    </message>
    <message>
        <source>Please restart the application.</source>
        <translation>アプリケーションを再起動してください。</translation>
    </message>
    <message>
        <source>Seek 10 seconds backward</source>
        <translation>10秒戻る</translation>
    </message>
    <message>
        <source>Seek 10 seconds forward</source>
        <translation>10秒進む</translation>
    </message>
    <message>
        <source>Set current playing time to A repeat</source>
        <translation>現在の再生位置をAリピートに設定</translation>
    </message>
    <message>
        <source>Set current playing time to B repeat</source>
        <translation>現在の再生位置をBリピートに設定</translation>
    </message>
    <message>
        <source>Switch repeat mode to repeat all on play list or play list once or only one song or none</source>
        <translation>リピートモードを切り替え：全曲、1回、1曲、なし</translation>
    </message>
    <message>
        <source>Switch shuffle or track order on play list</source>
        <translation>シャッフルと曲順を切り替え</translation>
    </message>
    <message>
        <source>The file can not be played.</source>
        <translation>ファイルを再生できません。</translation>
    </message>
    <message>
        <source>You can change it on the Vorn Converter Window.</source>
        <translation>Vorn Converter ウインドウで変更できます。</translation>
    </message>
    <message>
        <source>Your sound output device is set to 16Bit mode. Please set 32 or 24bit for clear music playback.</source>
        <translation>サウンド出力デバイスが16Bitモードに設定されています。クリアな再生のため32または24bitに設定してください。</translation>
    </message>
    <message>
        <source>Bass</source>
        <translation>低音</translation>
    </message>
    <message>
        <source>Bass Booster</source>
        <translation>低音ブースト</translation>
    </message>
    <message>
        <source>Bypass</source>
        <translation>バイパス</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Equalizer</source>
        <translation>イコライザ</translation>
    </message>
    <message>
        <source>Importing iTunes Playlist.
Please wait a moment...</source>
        <translation>iTunesプレイリストを読み込んでいます。
しばらくお待ちください...</translation>
    </message>
    <message>
        <source>Mounting SACD ISO RAW Image.
Please wait a moment..</source>
        <translation>SACD ISO RAWイメージをマウントしています。
しばらくお待ちください..</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>再生</translation>
    </message>
    <message>
        <source>Pre</source>
        <translation>プリ</translation>
    </message>
    <message>
        <source>Preview(Less delay)</source>
        <translation>プレビュー(遅延を短縮)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Tag Editor</source>
        <translation>タグエディタ</translation>
    </message>
    <message>
        <source>Add from Image File</source>
        <translation>画像ファイルから追加</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>カット</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>ペースト</translation>
    </message>
    <message>
        <source>Delete All</source>
        <translation>すべて削除</translation>
    </message>
    <message>
        <source>Deletes the meta-entry for all selected songs.</source>
        <translation>選択したすべての曲からこのタグを削除します。</translation>
    </message>
    <message>
        <source>File dose not exist.</source>
        <translation>ファイルがありません。</translation>
    </message>
    <message>
        <source>Playlist Index</source>
        <translation>プレイリスト番号</translation>
    </message>
    <message>
        <source>Reading the meta tags for all selected songs.</source>
        <translation>選択したすべての曲のタグを読み込んでいます。</translation>
    </message>
    <message>
        <source>Selected Items</source>
        <translation>選択した項目</translation>
    </message>
    <message>
        <source>Updating the meta tags for all selected songs.</source>
        <translation>選択したすべての曲のタグを更新しています。</translation>
    </message>
    <message>
        <source>Updating the meta tags for selected song.</source>
        <translation>選択した曲のタグを更新しています。</translation>
    </message>
    <message>
        <source>Vorn Meta Editor</source>
        <translation>Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Vorn Meta Editor Multiple Songs</source>
        <translation>Vorn Meta Editor 複数の曲</translation>
    </message>
    <message>
        <source>Album Artist</source>
        <translation>アルバムアーティスト</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>アルバム</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>アーティスト</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>コメント</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>作曲者</translation>
    </message>
    <message>
        <source>Conductors</source>
        <translation>指揮者</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>著作権</translation>
    </message>
    <message>
        <source>Disc</source>
        <translation>ディスク</translation>
    </message>
    <message>
        <source>Genre</source>
        <translation>ジャンル</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>発行者</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>トラック</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>年</translation>
    </message>
    <message>
        <source>The music library could not be read.</source>
        <translation>ミュージックライブラリを読み込めませんでした。</translation>
    </message>
    <message>
        <source>The playlist file could not be read.</source>
        <translation>プレイリストファイルを読み込めませんでした。</translation>
    </message>
    <message>
        <source>The playlist file could not be written.</source>
        <translation>プレイリストファイルを書き込めませんでした。</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>ほか %1 件</translation>
    </message>
    <message>
        <source>Do you move the selected files to the Trash?</source>
        <translation>選択したファイルをゴミ箱に移動しますか?</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>ゴミ箱に入れる</translation>
    </message>
    <message>
        <source>Do you remove all play list items?</source>
        <translation>プレイリストのすべての項目を削除しますか?</translation>
    </message>
    <message>
        <source>All play list items now will remove forever.</source>
        <translation>プレイリストのすべての項目が完全に削除されます。</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>開く...</translation>
    </message>
    <message>
        <source>Open Playlist...</source>
        <translation>プレイリストを開く...</translation>
    </message>
    <message>
        <source>Add Playlist...</source>
        <translation>プレイリストを追加...</translation>
    </message>
    <message>
        <source>Save Playlist</source>
        <translation>プレイリストを保存</translation>
    </message>
    <message>
        <source>Save Playlist As...</source>
        <translation>プレイリストを別名で保存...</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Copy Track Info</source>
        <translation>トラック情報をコピー</translation>
    </message>
    <message>
        <source>Copy Playlist</source>
        <translation>プレイリストをコピー</translation>
    </message>
    <message>
        <source>Copy Album Art</source>
        <translation>アルバムアートをコピー</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>すべてを選択</translation>
    </message>
    <message>
        <source>Revert Playlist</source>
        <translation>プレイリストを元に戻す</translation>
    </message>
    <message>
        <source>Vorn Player could not read or save one of its files.</source>
        <translation>Vorn Player は自身のファイルを読み込めないか、保存できませんでした。</translation>
    </message>
</context>
</TS>
