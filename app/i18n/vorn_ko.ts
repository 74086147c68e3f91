<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>Localizable</name>
    <message>
        <source>Album Art</source>
        <translation>앨범 아트</translation>
    </message>
    <message>
        <source>All Genre</source>
        <translation>모든 장르</translation>
    </message>
    <message>
        <source>Allow Permission</source>
        <translation>권한 허용</translation>
    </message>
    <message>
        <source>Always on top of all windows</source>
        <translation>항상 모든 창 위에 표시</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>애플리케이션</translation>
    </message>
    <message>
        <source>Audio Codec &amp; Format</source>
        <translation>오디오 코덱 및 포맷</translation>
    </message>
    <message>
        <source>Audio Devices</source>
        <translation>오디오 장치</translation>
    </message>
    <message>
        <source>Audio MIDI Setup</source>
        <translation>오디오 설정</translation>
    </message>
    <message>
        <source>Auto Sort Off</source>
        <translation>자동 정렬 끄기</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Title</source>
        <translation>앨범/제목으로 자동 정렬</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Track</source>
        <translation>앨범/트랙으로 자동 정렬</translation>
    </message>
    <message>
        <source>Avoid entering screen saver mode during music playback</source>
        <translation>음악 재생 중 화면 보호기 모드 방지</translation>
    </message>
    <message>
        <source>Canceling conversion job</source>
        <translation>변환 작업을 취소하는 중</translation>
    </message>
    <message>
        <source>Changed entering screen saver mode setting.</source>
        <translation>화면 보호기 설정이 변경되었습니다.</translation>
    </message>
    <message>
        <source>Chinese (Simplified)</source>
        <translation>중국어(간체)</translation>
    </message>
    <message>
        <source>Chinese (Traditional)</source>
        <translation>중국어(번체)</translation>
    </message>
    <message>
        <source>Choose Output Directory</source>
        <translation>출력 폴더 선택</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Controls</source>
        <translation>제어</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>변환</translation>
    </message>
    <message>
        <source>Convert All</source>
        <translation>모두 변환</translation>
    </message>
    <message>
        <source>Convert Selected</source>
        <translation>선택 항목 변환</translation>
    </message>
    <message>
        <source>Convert Selected Files</source>
        <translation>선택한 파일 변환</translation>
    </message>
    <message>
        <source>Converting Song</source>
        <translation>변환 중인 곡</translation>
    </message>
    <message>
        <source>Cross Fade Time</source>
        <translation>크로스페이드 시간</translation>
    </message>
    <message>
        <source>DAC Control Mode</source>
        <translation>DAC 제어 모드</translation>
    </message>
    <message>
        <source>DAC sample rate control by song's sample rate</source>
        <translation>곡의 샘플 레이트에 맞춰 DAC 샘플 레이트 제어</translation>
    </message>
    <message>
        <source>Default Format</source>
        <translation>기본 포맷</translation>
    </message>
    <message>
        <source>Delete and Move to Trash</source>
        <translation>삭제 후 휴지통으로 이동</translation>
    </message>
    <message>
        <source>Delete from Playlist</source>
        <translation>재생 목록에서 삭제</translation>
    </message>
    <message>
        <source>Delete playlist before opening the entire folder or a playlist</source>
        <translation>폴더 전체나 재생목록을 열기 전에 재생목록 지우기</translation>
    </message>
    <message>
        <source>Do you edit meta info all selected items?</source>
        <translation>선택한 모든 항목의 메타 정보를 편집하시겠습니까?</translation>
    </message>
    <message>
        <source>Edit All</source>
        <translation>모두 편집</translation>
    </message>
    <message>
        <source>Edit Tags of Selected Files</source>
        <translation>선택한 파일의 태그 편집</translation>
    </message>
    <message>
        <source>English</source>
        <translation>영어</translation>
    </message>
    <message>
        <source>Equalizer Mode</source>
        <translation>이퀄라이저 모드</translation>
    </message>
    <message>
        <source>File</source>
        <translation>파일</translation>
    </message>
    <message>
        <source>File Read/write error</source>
        <translation>파일 읽기/쓰기 오류</translation>
    </message>
    <message>
        <source>File Rename</source>
        <translation>파일 이름 변경</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>완료</translation>
    </message>
    <message>
        <source>Files outside the sheet&apos;s folder</source>
        <translation>CUE 파일 폴더 밖의 파일</translation>
    </message>
    <message>
        <source>Tracks shorter than the sheet says</source>
        <translation>CUE 시트보다 짧은 트랙</translation>
    </message>
    <message>
        <source>Tracks not written</source>
        <translation>저장하지 못한 트랙</translation>
    </message>
    <message>
        <source>The CUE sheet holds no tracks.</source>
        <translation>CUE 시트에 트랙이 없습니다.</translation>
    </message>
    <message>
        <source>The CUE sheet cannot be read.</source>
        <translation>CUE 시트를 읽을 수 없습니다.</translation>
    </message>
    <message>
        <source>The output folder must be a full path.</source>
        <translation>출력 폴더는 전체 경로여야 합니다.</translation>
    </message>
    <message>
        <source>File Not Selected.</source>
        <translation>파일이 선택되지 않았습니다.</translation>
    </message>
    <message>
        <source>Forced Pregain when playing a DSD file.</source>
        <translation>DSD 파일 재생 시 프리게인 강제 적용</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>포맷</translation>
    </message>
    <message>
        <source>Format Converter</source>
        <translation>포맷 변환기</translation>
    </message>
    <message>
        <source>French</source>
        <translation>프랑스어</translation>
    </message>
    <message>
        <source>Gapless Play</source>
        <translation>갭리스 재생</translation>
    </message>
    <message>
        <source>German</source>
        <translation>독일어</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>도움말</translation>
    </message>
    <message>
        <source>Hide Album Art</source>
        <translation>앨범 아트 숨기기</translation>
    </message>
    <message>
        <source>Hide Equalizer</source>
        <translation>이퀄라이저 숨기기</translation>
    </message>
    <message>
        <source>Hide Vorn Converter</source>
        <translation>Vorn Converter 숨기기</translation>
    </message>
    <message>
        <source>Hide Vorn Meta Editor</source>
        <translation>Vorn Meta Editor 숨기기</translation>
    </message>
    <message>
        <source>Hide Vorn Player</source>
        <translation>Vorn Player 숨기기</translation>
    </message>
    <message>
        <source>Import iTunes Playlist</source>
        <translation>iTunes 재생 목록 가져오기</translation>
    </message>
    <message>
        <source>Install a mixer program such as pavucontrol.</source>
        <translation>pavucontrol 같은 믹서 프로그램을 설치하세요.</translation>
    </message>
    <message>
        <source>It may add or modify all the selected item&apos;s meta information. On slower systems it may take longer preparation. Please wait a minute.</source>
        <translation>선택한 모든 항목의 메타 정보가 추가되거나 수정될 수 있습니다. 느린 시스템에서는 준비에 시간이 더 걸릴 수 있습니다. 잠시 기다려 주세요.</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>일본어</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>한국어</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>언어</translation>
    </message>
    <message>
        <source>Meta Editor</source>
        <translation>메타 편집기</translation>
    </message>
    <message>
        <source>Meta Information</source>
        <translation>메타 정보</translation>
    </message>
    <message>
        <source>More Information</source>
        <translation>자세히 보기</translation>
    </message>
    <message>
        <source>Multi Tasking</source>
        <translation>동시 작업</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>음소거</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>다음</translation>
    </message>
    <message>
        <source>No Repeat</source>
        <translation>반복 안 함</translation>
    </message>
    <message>
        <source>No program for the audio settings was found.</source>
        <translation>오디오 설정 프로그램을 찾을 수 없습니다.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Open Sound Editor</source>
        <translation>사운드 편집기 열기</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>출력</translation>
    </message>
    <message>
        <source>Output Directory</source>
        <translation>출력 폴더</translation>
    </message>
    <message>
        <source>Output File Name Format</source>
        <translation>출력 파일 이름 형식</translation>
    </message>
    <message>
        <source>Output Location &amp; File Name</source>
        <translation>출력 위치 및 파일 이름</translation>
    </message>
    <message>
        <source>Over Sampling Filter</source>
        <translation>오버샘플링 필터</translation>
    </message>
    <message>
        <source>Oversamping Bit</source>
        <translation>오버샘플링 비트</translation>
    </message>
    <message>
        <source>Oversamping Rate</source>
        <translation>오버샘플링 레이트</translation>
    </message>
    <message>
        <source>Play All</source>
        <translation>모두 재생</translation>
    </message>
    <message>
        <source>Play List Once</source>
        <translation>목록 한 번 재생</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>재생/일시정지</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>재생목록</translation>
    </message>
    <message>
        <source>Please wait for the remain conversion progress to complete.</source>
        <translation>남은 변환이 끝날 때까지 기다려 주세요.</translation>
    </message>
    <message>
        <source>Please wait until the current split has finished.</source>
        <translation>현재 분할이 끝날 때까지 기다려 주세요.</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>환경설정</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>환경설정...</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>이전</translation>
    </message>
    <message>
        <source>Quit Application after closing window</source>
        <translation>창을 닫으면 애플리케이션 종료</translation>
    </message>
    <message>
        <source>Quit Vorn Player</source>
        <translation>Vorn Player 종료</translation>
    </message>
    <message>
        <source>Quit again when the tags have been written, so that no file is left half written.</source>
        <translation>태그 쓰기가 끝난 후 다시 종료하세요. 그래야 파일이 손상되지 않습니다.</translation>
    </message>
    <message>
        <source>Refresh Playlist</source>
        <translation>재생목록 새로 고침</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>제거</translation>
    </message>
    <message>
        <source>Remove All</source>
        <translation>모두 제거</translation>
    </message>
    <message>
        <source>Remove Done</source>
        <translation>완료 항목 제거</translation>
    </message>
    <message>
        <source>Repeat All</source>
        <translation>전체 반복</translation>
    </message>
    <message>
        <source>Repeat One</source>
        <translation>한 곡 반복</translation>
    </message>
    <message>
        <source>Restore Default Settings</source>
        <translation>기본 설정 복원</translation>
    </message>
    <message>
        <source>Same as source file</source>
        <translation>원본 파일과 동일</translation>
    </message>
    <message>
        <source>Sampling Format</source>
        <translation>샘플링 포맷</translation>
    </message>
    <message>
        <source>Sandbox Permisson</source>
        <translation>폴더 접근 권한</translation>
    </message>
    <message>
        <source>Save to Same Folder As Source</source>
        <translation>원본과 같은 폴더에 저장</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>검색</translation>
    </message>
    <message>
        <source>Search Artist in </source>
        <translation>아티스트 검색: </translation>
    </message>
    <message>
        <source>Search Artist in Store</source>
        <translation>스토어에서 아티스트 검색</translation>
    </message>
    <message>
        <source>Search Artist on Video Site</source>
        <translation>동영상 사이트에서 아티스트 검색</translation>
    </message>
    <message>
        <source>Search Artist on the Web</source>
        <translation>웹에서 아티스트 검색</translation>
    </message>
    <message>
        <source>Search Title in </source>
        <translation>제목 검색: </translation>
    </message>
    <message>
        <source>Search Title in Store</source>
        <translation>스토어에서 제목 검색</translation>
    </message>
    <message>
        <source>Search Title on Video Site</source>
        <translation>동영상 사이트에서 제목 검색</translation>
    </message>
    <message>
        <source>Search Title on the Web</source>
        <translation>웹에서 제목 검색</translation>
    </message>
    <message>
        <source>Search Web</source>
        <translation>웹 검색</translation>
    </message>
    <message>
        <source>Second</source>
        <translation>초</translation>
    </message>
    <message>
        <source>Select a file(s) from the music list first.</source>
        <translation>먼저 음악 목록에서 파일을 선택하세요.</translation>
    </message>
    <message>
        <source>Select Output Directory for Converted Music Files.</source>
        <translation>변환된 음악 파일을 저장할 폴더를 선택하세요.</translation>
    </message>
    <message>
        <source>Selected Song(s)</source>
        <translation>선택한 곡</translation>
    </message>
    <message>
        <source>Set As Default Format</source>
        <translation>기본 포맷으로 설정</translation>
    </message>
    <message>
        <source>Show Album Art</source>
        <translation>앨범 아트 보기</translation>
    </message>
    <message>
        <source>Show Equalizer</source>
        <translation>이퀄라이저 보기</translation>
    </message>
    <message>
        <source>Show in Finder</source>
        <translation>파일 관리자에서 보기</translation>
    </message>
    <message>
        <source>Show Vorn Converter</source>
        <translation>Vorn Converter 보기</translation>
    </message>
    <message>
        <source>Show Vorn Meta Editor</source>
        <translation>Vorn Meta Editor 보기</translation>
    </message>
    <message>
        <source>Show Vorn Player</source>
        <translation>Vorn Player 보기</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>파일 관리자에서 보기</translation>
    </message>
    <message>
        <source>Shuffle</source>
        <translation>셔플</translation>
    </message>
    <message>
        <source>Sort by Album/Title</source>
        <translation>앨범/제목으로 정렬</translation>
    </message>
    <message>
        <source>Sort by Album/Track</source>
        <translation>앨범/트랙으로 정렬</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Title</source>
        <translation>앨범/제목순 정렬</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Track</source>
        <translation>앨범/트랙순 정렬</translation>
    </message>
    <message>
        <source>Sound Editor</source>
        <translation>사운드 편집기</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>스페인어</translation>
    </message>
    <message>
        <source>Splitting SACD ISO file to each tracks. Track files will be saved same folder as the ISO file</source>
        <translation>SACD ISO 파일을 트랙별로 나누는 중입니다. 트랙 파일은 선택한 폴더에 저장됩니다.</translation>
    </message>
    <message>
        <source>Splitting single CD file to each tracks. Track files will be saved same folder as the CUE file</source>
        <translation>CD 파일을 트랙별로 나누는 중입니다. 트랙 파일은 선택한 폴더에 저장됩니다.</translation>
    </message>
    <message>
        <source>Split Each Tracks</source>
        <translation>트랙별로 분할</translation>
    </message>
    <message>
        <source>Split Each Tracks to DFF</source>
        <translation>트랙별로 DFF로 분할</translation>
    </message>
    <message>
        <source>Split Each Tracks to DSF</source>
        <translation>트랙별로 DSF로 분할</translation>
    </message>
    <message>
        <source>System Default Device</source>
        <translation>시스템 기본 장치</translation>
    </message>
    <message>
        <source>The folder permission could not be stored.</source>
        <translation>폴더 권한을 저장할 수 없습니다.</translation>
    </message>
    <message>
        <source>The language change is applied after the program is restarted.</source>
        <translation>언어 변경은 프로그램을 다시 시작한 후 적용됩니다.</translation>
    </message>
    <message>
        <source>The screen saver mode setting has been changed. Please restart Vorn Player to apply the settings.</source>
        <translation>화면 보호기 모드 설정이 변경되었습니다. 설정을 적용하려면 Vorn Player를 다시 시작하세요.</translation>
    </message>
    <message>
        <source>The album art of this file cannot be changed.</source>
        <translation>이 파일의 앨범 아트는 변경할 수 없습니다.</translation>
    </message>
    <message>
        <source>The tags could not be saved.</source>
        <translation>태그를 저장할 수 없습니다.</translation>
    </message>
    <message>
        <source>The splitter is still running.</source>
        <translation>분할 작업이 아직 진행 중입니다.</translation>
    </message>
    <message>
        <source>Total Song(s)</source>
        <translation>전체 곡</translation>
    </message>
    <message>
        <source>Vorn Player</source>
        <translation>Vorn Player</translation>
    </message>
    <message>
        <source>Vorn Player Help</source>
        <translation>Vorn Player 도움말</translation>
    </message>
    <message>
        <source>Vorn Player Manual</source>
        <translation>Vorn Player 설명서</translation>
    </message>
    <message>
        <source>Vorn Player could not read this file. Choose the folder that holds your music, or the whole disk, to let it read the files there.</source>
        <translation>Vorn Player가 이 파일을 읽을 수 없습니다. 음악이 있는 폴더나 디스크 전체를 선택하면 그 안의 파일을 읽을 수 있습니다.</translation>
    </message>
    <message>
        <source>Vorn Player is busy rewriting a file.</source>
        <translation>Vorn Player가 파일을 다시 쓰는 중입니다.</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>윈도우</translation>
    </message>
    <message>
        <source>A broken music file. Please check!</source>
        <translation>손상된 음악 파일입니다. 확인해 주세요!</translation>
    </message>
    <message>
        <source>Audio device initialization error.</source>
        <translation>오디오 장치 초기화 오류입니다.</translation>
    </message>
    <message>
        <source>Change Settings</source>
        <translation>설정 변경</translation>
    </message>
    <message>
        <source>Decrease Volume</source>
        <translation>볼륨 낮추기</translation>
    </message>
    <message>
        <source>Delete all items on play list</source>
        <translation>재생목록의 모든 항목 삭제</translation>
    </message>
    <message>
        <source>Delete selected item(s) on play list</source>
        <translation>재생목록에서 선택한 항목 삭제</translation>
    </message>
    <message>
        <source>Do you want to change the format of the sound output device?</source>
        <translation>사운드 출력 장치의 포맷을 변경하시겠습니까?</translation>
    </message>
    <message>
        <source>Export play list file</source>
        <translation>재생목록 파일 내보내기</translation>
    </message>
    <message>
        <source>%1 files in a row do not exist. Playback stopped.</source>
        <translation>연속된 %1개의 파일이 없습니다. 재생을 멈췄습니다.</translation>
    </message>
    <message>
        <source>File does not exist.</source>
        <translation>파일이 존재하지 않습니다.</translation>
    </message>
    <message>
        <source>Import play list file</source>
        <translation>재생목록 파일 가져오기</translation>
    </message>
    <message>
        <source>Increase Volume</source>
        <translation>볼륨 높이기</translation>
    </message>
    <message>
        <source>Keep Use</source>
        <translation>계속 사용</translation>
    </message>
    <message>
        <source>Mute on or off</source>
        <translation>음소거 켜기/끄기</translation>
    </message>
    <message>
        <source>My Playlist</source>
        <translation>내 재생목록</translation>
    </message>
    <message>
        <source>No More Warnings</source>
        <translation>더 이상 경고하지 않음</translation>
    </message>
    <message>
        <source>Play next muic file on play list</source>
        <translation>재생목록의 다음 음악 파일 재생</translation>
    </message>
    <message>
        <source>Play or restart music file</source>
        <translation>음악 파일 재생 또는 다시 시작</translation>
    </message>
    <message>
        <source>Play previous muic file on play list</source>
        <translation>재생목록의 이전 음악 파일 재생</translation>
    </message>
    <message>
        <source>Please restart the application.</source>
        <translation>애플리케이션을 다시 시작해 주세요.</translation>
    </message>
    <message>
        <source>Seek 10 seconds backward</source>
        <translation>10초 뒤로 이동</translation>
    </message>
    <message>
        <source>Seek 10 seconds forward</source>
        <translation>10초 앞으로 이동</translation>
    </message>
    <message>
        <source>Set current playing time to A repeat</source>
        <translation>현재 재생 시간을 A 반복 지점으로 설정</translation>
    </message>
    <message>
        <source>Set current playing time to B repeat</source>
        <translation>현재 재생 시간을 B 반복 지점으로 설정</translation>
    </message>
    <message>
        <source>Switch repeat mode to repeat all on play list or play list once or only one song or none</source>
        <translation>반복 모드 전환: 전체 반복, 한 번 재생, 한 곡 반복, 반복 없음</translation>
    </message>
    <message>
        <source>Switch shuffle or track order on play list</source>
        <translation>재생목록 셔플 또는 순서 재생 전환</translation>
    </message>
    <message>
        <source>The file can not be played.</source>
        <translation>파일을 재생할 수 없습니다.</translation>
    </message>
    <message>
        <source>You can change it on the Vorn Converter Window.</source>
        <translation>Vorn Converter 창에서 바꿀 수 있습니다.</translation>
    </message>
    <message>
        <source>Your sound output device is set to 16Bit mode. Please set 32 or 24bit for clear music playback.</source>
        <translation>사운드 출력 장치가 16Bit 모드로 설정되어 있습니다. 깨끗한 음악 재생을 위해 32 또는 24bit로 설정해 주세요.</translation>
    </message>
    <message>
        <source>Bass</source>
        <translation>베이스</translation>
    </message>
    <message>
        <source>Bass Booster</source>
        <translation>베이스 부스터</translation>
    </message>
    <message>
        <source>Bypass</source>
        <translation>우회</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Equalizer</source>
        <translation>이퀄라이저</translation>
    </message>
    <message>
        <source>Importing iTunes Playlist.
Please wait a moment...</source>
        <translation>iTunes 재생 목록을 가져오는 중입니다.
잠시 기다려 주세요...</translation>
    </message>
    <message>
        <source>Mounting SACD ISO RAW Image.
Please wait a moment..</source>
        <translation>SACD ISO RAW 이미지를 마운트하는 중입니다.
잠시 기다려 주세요..</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>재생</translation>
    </message>
    <message>
        <source>Pre</source>
        <translation>프리</translation>
    </message>
    <message>
        <source>Preview(Less delay)</source>
        <translation>미리 듣기(지연 감소)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>Tag Editor</source>
        <translation>태그 편집기</translation>
    </message>
    <message>
        <source>Add from Image File</source>
        <translation>이미지 파일에서 추가</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>복사</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>잘라내기</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>붙여넣기</translation>
    </message>
    <message>
        <source>Delete All</source>
        <translation>모두 삭제</translation>
    </message>
    <message>
        <source>Deletes the meta-entry for all selected songs.</source>
        <translation>선택한 모든 곡에서 이 태그를 삭제합니다.</translation>
    </message>
    <message>
        <source>File dose not exist.</source>
        <translation>파일이 없습니다.</translation>
    </message>
    <message>
        <source>Playlist Index</source>
        <translation>재생 목록 번호</translation>
    </message>
    <message>
        <source>Reading the meta tags for all selected songs.</source>
        <translation>선택한 모든 곡의 태그를 읽는 중입니다.</translation>
    </message>
    <message>
        <source>Selected Items</source>
        <translation>선택한 항목</translation>
    </message>
    <message>
        <source>Updating the meta tags for all selected songs.</source>
        <translation>선택한 모든 곡의 태그를 저장하는 중입니다.</translation>
    </message>
    <message>
        <source>Updating the meta tags for selected song.</source>
        <translation>선택한 곡의 태그를 저장하는 중입니다.</translation>
    </message>
    <message>
        <source>Vorn Meta Editor</source>
        <translation>Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Vorn Meta Editor Multiple Songs</source>
        <translation>Vorn Meta Editor 여러 곡</translation>
    </message>
    <message>
        <source>Album Artist</source>
        <translation>앨범 아티스트</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>앨범</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>아티스트</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>설명</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>작곡가</translation>
    </message>
    <message>
        <source>Conductors</source>
        <translation>지휘자</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>저작권</translation>
    </message>
    <message>
        <source>Disc</source>
        <translation>디스크</translation>
    </message>
    <message>
        <source>Genre</source>
        <translation>장르</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>발행인</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>제목</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>트랙</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>연도</translation>
    </message>
    <message>
        <source>The music library could not be read.</source>
        <translation>음악 보관함을 읽을 수 없습니다.</translation>
    </message>
    <message>
        <source>The playlist file could not be read.</source>
        <translation>재생 목록 파일을 읽을 수 없습니다.</translation>
    </message>
    <message>
        <source>The playlist file could not be written.</source>
        <translation>재생 목록 파일을 저장할 수 없습니다.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>외 %1개</translation>
    </message>
    <message>
        <source>Do you move the selected files to the Trash?</source>
        <translation>선택한 파일을 휴지통으로 이동하시겠습니까?</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>휴지통으로 이동</translation>
    </message>
    <message>
        <source>Do you remove all play list items?</source>
        <translation>재생 목록의 모든 항목을 삭제하시겠습니까?</translation>
    </message>
    <message>
        <source>All play list items now will remove forever.</source>
        <translation>재생 목록의 모든 항목이 영구히 삭제됩니다.</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>열기...</translation>
    </message>
    <message>
        <source>Open Playlist...</source>
        <translation>재생 목록 열기...</translation>
    </message>
    <message>
        <source>Add Playlist...</source>
        <translation>재생 목록 추가...</translation>
    </message>
    <message>
        <source>Save Playlist</source>
        <translation>재생 목록 저장</translation>
    </message>
    <message>
        <source>Save Playlist As...</source>
        <translation>다른 이름으로 재생 목록 저장...</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>편집</translation>
    </message>
    <message>
        <source>Copy Track Info</source>
        <translation>트랙 정보 복사</translation>
    </message>
    <message>
        <source>Copy Playlist</source>
        <translation>재생 목록 복사</translation>
    </message>
    <message>
        <source>Copy Album Art</source>
        <translation>앨범 아트 복사</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>모두 선택</translation>
    </message>
    <message>
        <source>Revert Playlist</source>
        <translation>재생 목록 되돌리기</translation>
    </message>
    <message>
        <source>Vorn Player could not read or save one of its files.</source>
        <translation>Vorn Player가 자체 파일 중 하나를 읽거나 저장하지 못했습니다.</translation>
    </message>
</context>
</TS>
