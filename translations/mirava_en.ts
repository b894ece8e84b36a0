<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
<context>
    <name>AlarmSettingsDialog</name>
    <message>
        <source>警報設定</source>
        <translation>Alarms</translation>
    </message>
    <message>
        <source>StO2 下限 [%]</source>
        <translation>StO2 low limit [%]</translation>
    </message>
    <message>
        <source>ベースラインからの低下 [%]</source>
        <translation>Fall from baseline [%]</translation>
    </message>
    <message>
        <source>StO2 上限 [%]</source>
        <translation>StO2 high limit [%]</translation>
    </message>
    <message>
        <source>遅延 [s]</source>
        <translation>Delay [s]</translation>
    </message>
</context>
<context>
    <name>AnalysisReport</name>
    <message>
        <source>解析レポート</source>
        <translation>Analysis report</translation>
    </message>
    <message>
        <source>Mirava 解析レポート</source>
        <translation>Mirava analysis report</translation>
    </message>
    <message>
        <source>ファイル: %1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>（保存されていません）</source>
        <translation>(not saved)</translation>
    </message>
    <message>
        <source>開始: %1&#x3000;&#x3000;測定時間: %2&#x3000;&#x3000;サンプリング間隔: %3 ms</source>
        <translation>Start: %1    Duration: %2    Sampling interval: %3 ms</translation>
    </message>
    <message>
        <source>加速度レンジ: ±%1 G&#x3000;&#x3000;角速度レンジ: ±%2 deg/s</source>
        <translation>Acceleration range: ±%1 G    Angular-rate range: ±%2 deg/s</translation>
    </message>
    <message>
        <source>CH%1&#x3000;S/N: %2&#x3000;&#x3000;組織厚: %3 mm&#x3000;&#x3000;サンプル数: %4</source>
        <translation>CH%1  S/N: %2    Thickness: %3 mm    Samples: %4</translation>
    </message>
    <message>
        <source>区間</source>
        <translation>Segment</translation>
    </message>
    <message>
        <source>開始[s]</source>
        <translation>Start[s]</translation>
    </message>
    <message>
        <source>長さ[s]</source>
        <translation>Length[s]</translation>
    </message>
    <message>
        <source>有効</source>
        <translation>Valid</translation>
    </message>
    <message>
        <source>StO2平均</source>
        <translation>StO2 mean</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>終了値</source>
        <translation>End</translation>
    </message>
    <message>
        <source>変化</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>傾き%/min</source>
        <translation>Slope %/min</translation>
    </message>
    <message>
        <source>区間ごとの値（StO2 は %、Hb は mM、変化は最初の10秒から最後の10秒へ）</source>
        <translation>Figures per segment (StO2 in %, Hb in mM, change from the first 10 s to the last 10 s)</translation>
    </message>
    <message>
        <source>全体</source>
        <translation>Whole record</translation>
    </message>
    <message>
        <source>阻血テスト CH%1（加圧 %2 s、解放 %3 s）</source>
        <translation>Occlusion test CH%1 (inflation %2 s, release %3 s)</translation>
    </message>
    <message>
        <source>未到達</source>
        <translation>not reached</translation>
    </message>
    <message>
        <source>ベースライン（加圧前60秒の平均）</source>
        <translation>Baseline (mean of the 60 s before inflation)</translation>
    </message>
    <message>
        <source>脱酸素化の傾き（加圧後60秒）</source>
        <translation>Desaturation slope (first 60 s of occlusion)</translation>
    </message>
    <message>
        <source>脱酸素化の傾き（阻血全体）</source>
        <translation>Desaturation slope (whole occlusion)</translation>
    </message>
    <message>
        <source>再灌流の傾き（解放後10秒）</source>
        <translation>Reperfusion slope (first 10 s after release)</translation>
    </message>
    <message>
        <source>解放後のピーク / ピークまでの時間</source>
        <translation>Peak after release / time to peak</translation>
    </message>
    <message>
        <source>半回復までの時間</source>
        <translation>Time to half recovery</translation>
    </message>
    <message>
        <source>ベースライン回復までの時間</source>
        <translation>Time to baseline</translation>
    </message>
    <message>
        <source>充血面積（ベースライン超過）</source>
        <translation>Hyperaemic area (above baseline)</translation>
    </message>
    <message>
        <source>Mirava %1 で作成（%2）</source>
        <translation>Made by Mirava %1 (%2)</translation>
    </message>
    <message>
        <source>&#x3000;&#x3000;受信 %1 %（欠損 %2 s、最長 %3 s）</source>
        <translation>   Received %1 % (lost %2 s, longest %3 s)</translation>
    </message>
    <message>
        <source>受信</source>
        <translation>Recv.</translation>
    </message>
    <message>
        <source>メモ: %1</source>
        <translation>Notes: %1</translation>
    </message>
    <message>
        <source>キー</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>ボタン</source>
        <translation>Button</translation>
    </message>
    <message>
        <source>外部プログラム</source>
        <translation>Other program</translation>
    </message>
    <message>
        <source>センサー</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>最小 %1 %（加圧後 %2 s）</source>
        <translation>Minimum %1 % (%2 s after inflation)</translation>
    </message>
    <message>
        <source>ピーク %1 %（解放後 %2 s）</source>
        <translation>Peak %1 % (%2 s after release)</translation>
    </message>
    <message>
        <source>半回復 %1 s</source>
        <translation>Half recovery %1 s</translation>
    </message>
    <message>
        <source>ベースライン</source>
        <translation>Baseline</translation>
    </message>
    <message>
        <source>アラーム</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>区間（CH%1）</source>
        <translation>Segments (CH%1)</translation>
    </message>
    <message>
        <source>選んだ区間</source>
        <translation>Chosen segment</translation>
    </message>
    <message>
        <source>イベント</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>センサーのイベント</source>
        <translation>Sensor event</translation>
    </message>
    <message>
        <source>記録全体の値（StO2 は %、Hb は mM）</source>
        <translation>Whole record (StO2 in %, Hb in mM)</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>HbO平均</source>
        <translation>HbO mean</translation>
    </message>
    <message>
        <source>HbR平均</source>
        <translation>HbR mean</translation>
    </message>
    <message>
        <source>HbT平均</source>
        <translation>HbT mean</translation>
    </message>
    <message>
        <source>下限</source>
        <translation>Low limit</translation>
    </message>
    <message>
        <source>下限以下[s]</source>
        <translation>Below[s]</translation>
    </message>
    <message>
        <source>面積[%·min]</source>
        <translation>Area[%·min]</translation>
    </message>
    <message>
        <source>最小値 / 加圧からの時間</source>
        <translation>Minimum / time from inflation</translation>
    </message>
    <message>
        <source>CH%1 %2 s: %3</source>
        <translation>CH%1 %2 s: %3</translation>
    </message>
    <message>
        <source>解除</source>
        <translation>cleared</translation>
    </message>
    <message>
        <source>ベースライン: %1</source>
        <translation>Baselines: %1</translation>
    </message>
    <message>
        <source>アラーム: 設定なし</source>
        <translation>Alarms: no limits set</translation>
    </message>
    <message>
        <source>アラーム: なし</source>
        <translation>Alarms: none</translation>
    </message>
    <message>
        <source>アラーム（%1 件）</source>
        <translation>Alarms (%1)</translation>
    </message>
    <message>
        <source>続いている</source>
        <translation>ongoing</translation>
    </message>
    <message>
        <source>種類</source>
        <translation>Limit</translation>
    </message>
    <message>
        <source>開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>End</translation>
    </message>
    <message>
        <source>最低 StO2[%]</source>
        <translation>Lowest StO2[%]</translation>
    </message>
    <message>
        <source>イベント（%1 件）</source>
        <translation>Events (%1)</translation>
    </message>
    <message>
        <source>全チャンネル</source>
        <translation>All channels</translation>
    </message>
    <message>
        <source>時刻[s]</source>
        <translation>Time[s]</translation>
    </message>
    <message>
        <source>経過</source>
        <translation>Elapsed</translation>
    </message>
    <message>
        <source>対象</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>ラベル</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>入力</source>
        <translation>Made by</translation>
    </message>
    <message>
        <source>閾値[%]</source>
        <translation>Threshold[%]</translation>
    </message>
</context>
<context>
    <name>AnalysisWindow</name>
    <message>
        <source>解析</source>
        <translation>Analysis...</translation>
    </message>
    <message>
        <source>コピー</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>TSV保存</source>
        <translation>Save TSV...</translation>
    </message>
    <message>
        <source>レポート保存</source>
        <translation>Save report...</translation>
    </message>
    <message>
        <source>阻血テスト計算</source>
        <translation>Compute occlusion test</translation>
    </message>
    <message>
        <source>阻血テスト:</source>
        <translation>Occlusion test:</translation>
    </message>
    <message>
        <source>加圧</source>
        <translation>Inflation</translation>
    </message>
    <message>
        <source>解放</source>
        <translation>Release</translation>
    </message>
    <message>
        <source>解放は加圧より後の印を選んで下さい。</source>
        <translation>Choose a release mark after the inflation mark.</translation>
    </message>
    <message>
        <source>未到達</source>
        <translation>not reached</translation>
    </message>
    <message>
        <source>ベースライン %1 %&#x3000;脱酸素化 %2 %/min（全体 %3）&#x3000;最小 %4 %&#x3000;再灌流 %5 %/min&#x3000;ピーク %6 %（%7 s）&#x3000;半回復 %8 s&#x3000;ベースライン回復 %9 s&#x3000;充血面積 %10 %·s</source>
        <translation>Baseline %1 %  Desaturation %2 %/min (whole %3)  Minimum %4 %  Reperfusion %5 %/min  Peak %6 % (%7 s)  Half recovery %8 s  Baseline reached %9 s  Hyperaemic area %10 %·s</translation>
    </message>
    <message>
        <source>上書きしますか？</source>
        <translation>The file exists. Overwrite it?</translation>
    </message>
    <message>
        <source>TSVファイル (*.tsv)</source>
        <translation>TSV files (*.tsv)</translation>
    </message>
    <message>
        <source>ファイルに書き込めませんでした。
</source>
        <translation>The file could not be written.
</translation>
    </message>
    <message>
        <source>PDFファイル (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>被験者・患者ID、測定者、メモ</source>
        <translation>Subject or patient ID, operator, notes</translation>
    </message>
    <message>
        <source>レポートのメモ:</source>
        <translation>Report notes:</translation>
    </message>
    <message>
        <source>解析結果をTSVで保存</source>
        <translation>Save the analysis as TSV</translation>
    </message>
    <message>
        <source>解析レポートを保存</source>
        <translation>Save the analysis report</translation>
    </message>
</context>
<context>
    <name>BatchCommand</name>
    <message>
        <source>標準出力に書き込めませんでした</source>
        <translation>Cannot write to standard output</translation>
    </message>
    <message>
        <source>%1: ファイルに書き込めませんでした（%2）</source>
        <translation>%1: the file could not be written (%2)</translation>
    </message>
    <message>
        <source>%1: ファイルを開けません（%2）</source>
        <translation>%1: cannot open the file (%2)</translation>
    </message>
    <message>
        <source>%1: データフォーマットが違います！！</source>
        <translation>%1: The data format is not recognised!</translation>
    </message>
    <message>
        <source>%1: 測定データがありません</source>
        <translation>%1: no measurement data</translation>
    </message>
    <message>
        <source>CH%1 下限 %2 %</source>
        <translation>CH%1 low %2 %</translation>
    </message>
    <message>
        <source>CH%1 低下率 %2 %</source>
        <translation>CH%1 relative %2 %</translation>
    </message>
    <message>
        <source>CH%1 上限 %2 %</source>
        <translation>CH%1 high %2 %</translation>
    </message>
    <message>
        <source>コマンドラインと設定ファイル %1</source>
        <translation>the command line and the settings file %1</translation>
    </message>
    <message>
        <source>設定ファイル %1</source>
        <translation>the settings file %1</translation>
    </message>
    <message>
        <source>アラームの限界値: %1（%2）</source>
        <translation>Alarm limits: %1 (from %2)</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>DemoFaultMenu</name>
    <message>
        <source>模擬センサー(&amp;D)</source>
        <translation>Simulated &amp;sensors</translation>
    </message>
    <message>
        <source>通信を止める</source>
        <translation>Stop sending</translation>
    </message>
    <message>
        <source>パケットを1つ落とす</source>
        <translation>Drop one packet</translation>
    </message>
    <message>
        <source>接続を切る</source>
        <translation>Drop the connection</translation>
    </message>
    <message>
        <source>電池電圧を下げる</source>
        <translation>Lower the battery voltage</translation>
    </message>
    <message>
        <source>センサーエラー</source>
        <translation>Sensor error</translation>
    </message>
    <message>
        <source>接続を拒否する</source>
        <translation>Refuse connections</translation>
    </message>
    <message>
        <source>StO2を下げる</source>
        <translation>Desaturate (lower StO2)</translation>
    </message>
</context>
<context>
    <name>DocumentTitle</name>
    <message>
        <source>復元した測定データ</source>
        <translation>Recovered measurement data</translation>
    </message>
</context>
<context>
    <name>EpisodeList</name>
    <message>
        <source>下限</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>低下率</source>
        <translation>Fall</translation>
    </message>
    <message>
        <source>上限</source>
        <translation>High</translation>
    </message>
</context>
<context>
    <name>EpisodeListDialog</name>
    <message>
        <source>アラーム一覧</source>
        <translation>Alarm list</translation>
    </message>
    <message>
        <source>この記録に警報はありません</source>
        <translation>No alarm in this record</translation>
    </message>
    <message>
        <source>CH</source>
        <translation>CH</translation>
    </message>
    <message>
        <source>限界</source>
        <translation>Limit</translation>
    </message>
    <message>
        <source>開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>End</translation>
    </message>
    <message>
        <source>長さ [s]</source>
        <translation>Length [s]</translation>
    </message>
    <message>
        <source>最低 StO2 [%]</source>
        <translation>Lowest StO2 [%]</translation>
    </message>
    <message>
        <source>閾値 [%]</source>
        <translation>Threshold [%]</translation>
    </message>
    <message>
        <source>継続中</source>
        <translation>ongoing</translation>
    </message>
</context>
<context>
    <name>EventLabels</name>
    <message>
        <source>名前がありません。</source>
        <translation>The label is empty.</translation>
    </message>
    <message>
        <source>名前が長すぎます（UTF-8で120バイトまで）。</source>
        <translation>The label is too long (at most 120 bytes of UTF-8).</translation>
    </message>
    <message>
        <source>タブなどの制御文字は使えません。</source>
        <translation>Tabs and other control characters cannot be used.</translation>
    </message>
    <message>
        <source>名前の前後に空白は使えません。</source>
        <translation>A label cannot begin or end with a space.</translation>
    </message>
    <message>
        <source>「&quot;」で始まる名前は使えません（CSVとして読むプログラムでイベントの行が崩れます）。</source>
        <translation>A label cannot begin with &quot; (programs that read the events file as CSV would run its rows together).</translation>
    </message>
    <message>
        <source>「=」「+」「-」「@」で始まる名前は使えません（表計算ソフトで式として扱われます）。</source>
        <translation>A label cannot begin with =, +, - or @ (a spreadsheet would take it for a formula).</translation>
    </message>
    <message>
        <source>「n/a」はイベントファイルで「値なし」の意味になるため使えません。</source>
        <translation>A label cannot be &quot;n/a&quot;, which means &quot;no value&quot; in the events file.</translation>
    </message>
</context>
<context>
    <name>EventMarkControls</name>
    <message>
        <source>名前付きのイベントを入力します</source>
        <translation>Marks a named event</translation>
    </message>
    <message>
        <source>イベント設定...</source>
        <translation>Event settings...</translation>
    </message>
    <message>
        <source>外部からのイベント入力：127.0.0.1:%1</source>
        <translation>Events from other programs: 127.0.0.1:%1</translation>
    </message>
    <message>
        <source>外部からのイベント入力を開けません：ポート %1（%2）</source>
        <translation>Cannot open the input for events from other programs: port %1 (%2)</translation>
    </message>
    <message>
        <source>イベント</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>イベント: %1</source>
        <translation>Event: %1</translation>
    </message>
</context>
<context>
    <name>EventSettingsDialog</name>
    <message>
        <source>イベント設定</source>
        <translation>Event settings</translation>
    </message>
    <message>
        <source>イベント名</source>
        <translation>Event labels</translation>
    </message>
    <message>
        <source>外部プログラムからのイベント</source>
        <translation>Events from other programs</translation>
    </message>
    <message>
        <source>受け付ける（127.0.0.1のみ）</source>
        <translation>Accept (127.0.0.1 only)</translation>
    </message>
    <message>
        <source>ポート</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>F%1：%2</source>
        <translation>F%1: %2</translation>
    </message>
</context>
<context>
    <name>FileDialogSettings</name>
    <message>
        <source>csvファイル (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
</context>
<context>
    <name>GraphPicture</name>
    <message>
        <source>PNG画像 (*.png);;PDFファイル (*.pdf)</source>
        <translation>PNG images (*.png);;PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>上書きしますか？</source>
        <translation>The file exists. Overwrite it?</translation>
    </message>
    <message>
        <source>ファイルに書き込めませんでした。
</source>
        <translation>The file could not be written.
</translation>
    </message>
    <message>
        <source>グラフを画像として保存</source>
        <translation>Save the graph as a picture</translation>
    </message>
    <message>
        <source>%1へ出力</source>
        <translation>Saved to %1</translation>
    </message>
</context>
<context>
    <name>Help</name>
    <message>
        <source>ヘルプファイル %1 を開けません</source>
        <translation>Cannot open the help file %1</translation>
    </message>
    <message>
        <source>ヘルプを表示できません。
ヘルプファイル（CHM）を表示するには CHM ビューアー（xchm など）を、ヘルプのページ（HTML）を表示するにはウェブブラウザーと xdg-utils をインストールして下さい。</source>
        <translation>The help cannot be shown.
To show the help file (CHM), install a CHM viewer (such as xchm); to show the help pages (HTML), install a web browser and xdg-utils.</translation>
    </message>
</context>
<context>
    <name>HelpWindow</name>
    <message>
        <source>Mirava ヘルプ</source>
        <translation>Mirava Help</translation>
    </message>
    <message>
        <source>戻る</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>進む</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>目次</source>
        <translation>Contents</translation>
    </message>
    <message>
        <source>ヘルプを検索</source>
        <translation>Search the help</translation>
    </message>
    <message>
        <source>「%1」を含むページはありません</source>
        <translation>No page contains &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>LinkLossLabels</name>
    <message>
        <source>測定開始からこのセンサーのデータを受信できた時間の割合</source>
        <translation>Share of the time since the start for which data of this sensor was received</translation>
    </message>
</context>
<context>
    <name>MeasurementFileOpener</name>
    <message>
        <source>csvファイル (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>ファイルを読み込めません。
%1
(%2)</source>
        <translation>The file cannot be read.
%1
(%2)</translation>
    </message>
    <message>
        <source>通常のファイルではないため開けません。
</source>
        <translation>This is not a regular file and cannot be opened.
</translation>
    </message>
    <message>
        <source>データフォーマットが違います！！</source>
        <translation>The data format is not recognised!</translation>
    </message>
    <message>
        <source>このファイルには測定データがありません。
</source>
        <translation>This file holds no measurement data.
</translation>
    </message>
    <message>
        <source>イベント名のファイルが通常のファイルではないため、使いません。
%1</source>
        <translation>The event label file is not a regular file and is not used.
%1</translation>
    </message>
    <message>
        <source>イベント名のファイルが大きすぎるため（%2 バイトまで）、使いません。
%1</source>
        <translation>The event label file is too large (at most %2 bytes) and is not used.
%1</translation>
    </message>
    <message>
        <source>イベント名のファイルとして読めないため（見出しが違う、行が多すぎるなど）、使いません。
%1
(%2行目)</source>
        <translation>The event label file is not used because it cannot be read as an events file (another header, too many rows, ...).
%1
(line %2)</translation>
    </message>
    <message>
        <source>見出しより列が多い</source>
        <translation>more fields than the header names</translation>
    </message>
    <message>
        <source>文字として読めない欄がある</source>
        <translation>a field that is not text</translation>
    </message>
    <message>
        <source>onset が 0 以上の数でない</source>
        <translation>onset is not a number from 0 on</translation>
    </message>
    <message>
        <source>duration が 0 以上の数でない</source>
        <translation>duration is not a number from 0 on</translation>
    </message>
    <message>
        <source>sample が 0 以上の整数でない</source>
        <translation>sample is not a whole number from 0 on</translation>
    </message>
    <message>
        <source>onset と sample が合わない</source>
        <translation>onset and sample do not agree</translation>
    </message>
    <message>
        <source>source が名前でない</source>
        <translation>source is not a name</translation>
    </message>
    <message>
        <source>その行に測定データがない</source>
        <translation>no measurement data on that line</translation>
    </message>
    <message>
        <source>同じイベントの2行目</source>
        <translation>a second row for the same event</translation>
    </message>
    <message>
        <source>イベント名に使えない</source>
        <translation>not a valid event label</translation>
    </message>
    <message>
        <source>arrival_time が使えない</source>
        <translation>arrival_time cannot be used</translation>
    </message>
    <message>
        <source>%1行目（%2）</source>
        <translation>line %1 (%2)</translation>
    </message>
    <message>
        <source>ほか %1 行</source>
        <translation>and %1 more</translation>
    </message>
    <message>
        <source>イベント名のファイルの次の %1 行は合わないため読み飛ばし、ほかの行を使いました。
%2</source>
        <translation>These %1 rows of the event label file do not fit and were skipped; the other rows were used.
%2</translation>
    </message>
    <message>
        <source>測定ファイルにないイベント %1 件を、イベント名のファイルから戻しました。</source>
        <translation>Events missing from the measurement file were restored from the event label file: %1.</translation>
    </message>
</context>
<context>
    <name>MeasurementFileWriter</name>
    <message>
        <source>csvファイル (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>上書きしますか？</source>
        <translation>The file exists. Overwrite it?</translation>
    </message>
    <message>
        <source>ファイルが作成出来ません！！</source>
        <translation>The file cannot be created!</translation>
    </message>
    <message>
        <source>ファイルに書き込めませんでした。
</source>
        <translation>The file could not be written.
</translation>
    </message>
    <message>
        <source>測定データを保存</source>
        <translation>Save the measurement data</translation>
    </message>
    <message>
        <source>イベント名のファイルに書き込めませんでした。
</source>
        <translation>Could not write the event label file.
</translation>
    </message>
    <message>
        <source>測定データを保存しましたが、名前が長すぎるため、イベント名のファイルをその横に書き込めませんでした。
%1</source>
        <translation>The measurement data was saved, but the event label file could not be written beside it because its name would be too long.
%1</translation>
    </message>
</context>
<context>
    <name>MonitorGrid</name>
    <message>
        <source>機器番号</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>State</translation>
    </message>
    <message>
        <source>電池電圧[V]</source>
        <translation>Battery[V]</translation>
    </message>
    <message>
        <source>蓄積データ</source>
        <translation>Stored</translation>
    </message>
    <message>
        <source>測定中</source>
        <translation>Measuring</translation>
    </message>
    <message>
        <source>待機中</source>
        <translation>Standby</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>MonitoringControls</name>
    <message>
        <source>ベースライン設定</source>
        <translation>Set baseline</translation>
    </message>
    <message>
        <source>直前30秒間のStO2平均をベースラインにします (F3)</source>
        <translation>Takes the mean StO2 of the last 30 seconds as the baseline (F3)</translation>
    </message>
    <message>
        <source>ベースライン解除</source>
        <translation>Clear baseline</translation>
    </message>
    <message>
        <source>ベースラインを解除します</source>
        <translation>Clears the baseline</translation>
    </message>
    <message>
        <source>警報設定</source>
        <translation>Alarms</translation>
    </message>
    <message>
        <source>StO2の警報限界を設定します</source>
        <translation>Sets the StO2 alarm limits</translation>
    </message>
    <message>
        <source>消音</source>
        <translation>Silence</translation>
    </message>
    <message>
        <source>警報音を2分間止めます</source>
        <translation>Silences the alarm sound for 2 minutes</translation>
    </message>
    <message>
        <source>StO2 下限</source>
        <translation>StO2 low</translation>
    </message>
    <message>
        <source>StO2 上限</source>
        <translation>StO2 high</translation>
    </message>
    <message>
        <source>ベースライン −%1 %</source>
        <translation>Baseline −%1 %</translation>
    </message>
    <message>
        <source>下限以下 %1  %2 %·min</source>
        <translation>below low %1  %2 %·min</translation>
    </message>
    <message>
        <source>警報設定とアラーム一覧</source>
        <translation>Alarm settings and the alarm list</translation>
    </message>
    <message>
        <source>警報設定...</source>
        <translation>Alarms...</translation>
    </message>
    <message>
        <source>アラーム一覧...</source>
        <translation>Alarm list...</translation>
    </message>
    <message>
        <source>消音 %1</source>
        <translation>Silence %1</translation>
    </message>
</context>
<context>
    <name>PanelText</name>
    <message>
        <source>通信途絶</source>
        <translation>Link lost</translation>
    </message>
    <message>
        <source>通信不良</source>
        <translation>Link errors</translation>
    </message>
    <message>
        <source>電池電圧下限</source>
        <translation>Battery low</translation>
    </message>
    <message>
        <source>記録容量オーバー</source>
        <translation>Memory full</translation>
    </message>
    <message>
        <source>測定ＮＧ４</source>
        <translation>Measure NG4</translation>
    </message>
    <message>
        <source>測定ＮＧ３</source>
        <translation>Measure NG3</translation>
    </message>
    <message>
        <source>測定ＮＧ２</source>
        <translation>Measure NG2</translation>
    </message>
    <message>
        <source>測定ＮＧ１</source>
        <translation>Measure NG1</translation>
    </message>
    <message>
        <source>センサー不良</source>
        <translation>Sensor fault</translation>
    </message>
    <message>
        <source>受信 %1 %</source>
        <translation>Received %1 %</translation>
    </message>
</context>
<context>
    <name>QtPrompts</name>
    <message>
        <source>確認</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>はい</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>いいえ</source>
        <translation>No</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>画像の大きさ</source>
        <translation>Picture size</translation>
    </message>
    <message>
        <source>幅</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>高さ</source>
        <translation>Height</translation>
    </message>
</context>
<context>
    <name>RecordFiles</name>
    <message>
        <source>測定データのファイルには出力できません。別の名前を指定して下さい。</source>
        <translation>The output cannot be written over the measurement data. Please choose another name.</translation>
    </message>
</context>
<context>
    <name>RecoveryList</name>
    <message>
        <source>測定データの復元</source>
        <translation>Recover Measurement Data</translation>
    </message>
    <message>
        <source>復元</source>
        <translation>Recover</translation>
    </message>
    <message>
        <source>すべて破棄</source>
        <translation>Discard All</translation>
    </message>
    <message>
        <source>後で</source>
        <translation>Later</translation>
    </message>
</context>
<context>
    <name>ScanCountdown</name>
    <message>
        <source>スキャン中…</source>
        <translation>Scanning…</translation>
    </message>
    <message>
        <source>スキャン中… あと %1 秒</source>
        <translation>Scanning… %1 s left</translation>
    </message>
</context>
<context>
    <name>Session</name>
    <message>
        <source>%1へ出力</source>
        <translation>Saved to %1</translation>
    </message>
    <message>
        <source>蓄積モードデータ読み出し中</source>
        <translation>Reading out stored data</translation>
    </message>
    <message>
        <source>通信不良により中止しました</source>
        <translation>Stopped: link errors</translation>
    </message>
    <message>
        <source>受信で中止</source>
        <translation>received, stopped</translation>
    </message>
    <message>
        <source>データは記録されていません</source>
        <translation>No data recorded</translation>
    </message>
    <message>
        <source>蓄積モードデータ読み出し完了</source>
        <translation>Stored data read out</translation>
    </message>
    <message>
        <source>記録容量に達したため読み出しを終了しました（残りはセンサー内）</source>
        <translation>Read-out ended at the record limit (the rest stays in the sensor)</translation>
    </message>
    <message>
        <source>受信済み</source>
        <translation>received</translation>
    </message>
    <message>
        <source>蓄積モードデータ読み出し中止</source>
        <translation>Read-out of stored data cancelled</translation>
    </message>
</context>
<context>
    <name>SnirfExporter</name>
    <message>
        <source>SNIRFファイル (*.snirf)</source>
        <translation>SNIRF files (*.snirf)</translation>
    </message>
    <message>
        <source>上書きしますか？</source>
        <translation>The file exists. Overwrite it?</translation>
    </message>
    <message>
        <source>ファイルに書き込めませんでした。
</source>
        <translation>The file could not be written.
</translation>
    </message>
    <message>
        <source>%1へ出力</source>
        <translation>Saved to %1</translation>
    </message>
    <message>
        <source>SNIRF形式でエクスポート</source>
        <translation>Export as SNIRF</translation>
    </message>
</context>
<context>
    <name>Subsystems</name>
    <message>
        <source>PDFファイル (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>印刷できませんでした。プリンターを確認して下さい。</source>
        <translation>Printing failed. Please check the printer.</translation>
    </message>
    <message>
        <source>クラッシュ保護なし：測定データの一時保存ができません </source>
        <translation>No crash protection: measurement data cannot be saved temporarily </translation>
    </message>
    <message>
        <source>測定データの一時保存ができません。異常終了したときは測定データを復元できません。
</source>
        <translation>Measurement data cannot be saved temporarily. If the program ends abnormally, the data cannot be recovered.
</translation>
    </message>
    <message>
        <source>前回の測定データを読み込めません。
%1
(%2)</source>
        <translation>The measurement data of the last session cannot be read.
%1
(%2)</translation>
    </message>
    <message>
        <source>前回の測定データを復元できません。破棄しますか？</source>
        <translation>The measurement data of the last session cannot be recovered. Discard it?</translation>
    </message>
    <message>
        <source>前回保存されなかった測定データがあります。復元しますか？</source>
        <translation>There is measurement data that was not saved last time. Recover it?</translation>
    </message>
    <message>
        <source>復元しない測定データを破棄しますか？</source>
        <translation>Discard the measurement data that is not recovered?</translation>
    </message>
    <message>
        <source>PDFファイルに印刷</source>
        <translation>Print to a PDF file</translation>
    </message>
    <message>
        <source>%1&#x3000;サンプル数 %2</source>
        <translation>%1  samples %2</translation>
    </message>
    <message>
        <source>前回保存されなかった測定データがあります。復元するデータを選んで下さい。</source>
        <translation>Measurement data from earlier sessions were not saved. Choose the data to recover.</translation>
    </message>
    <message>
        <source>前回の測定データの一部が壊れていたため、%1 件中 %2 件のデータを復元できませんでした。
元のファイルは次の名前で残してあります。
%3</source>
        <translation>Part of the previous measurement data was damaged: %2 of %1 entries could not be recovered.
The original file is kept as:
%3</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>（デモ：模擬センサー）</source>
        <translation> (demo: simulated sensors)</translation>
    </message>
    <message>
        <source>計測</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>モニター</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>開く(&amp;O)</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation>&amp;Save...</translation>
    </message>
    <message>
        <source>エクスポート</source>
        <translation>Export...</translation>
    </message>
    <message>
        <source>印刷設定(&amp;U)</source>
        <translation>Print set&amp;up...</translation>
    </message>
    <message>
        <source>印刷(&amp;P)</source>
        <translation>&amp;Print...</translation>
    </message>
    <message>
        <source>画像として保存</source>
        <translation>Save as picture...</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>情報(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>接続</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>機器に接続します</source>
        <translation>Connects to the sensors</translation>
    </message>
    <message>
        <source>イベント</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>イベントを入力します</source>
        <translation>Marks an event</translation>
    </message>
    <message>
        <source>移動平均</source>
        <translation>Moving average</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
    <message>
        <source>３点</source>
        <translation>3 pts</translation>
    </message>
    <message>
        <source>５点</source>
        <translation>5 pts</translation>
    </message>
    <message>
        <source>７点</source>
        <translation>7 pts</translation>
    </message>
    <message>
        <source>９点</source>
        <translation>9 pts</translation>
    </message>
    <message>
        <source>１１点</source>
        <translation>11 pts</translation>
    </message>
    <message>
        <source>移動平均点数を選択します</source>
        <translation>Selects the number of points of the moving average</translation>
    </message>
    <message>
        <source>倍率</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>ｍＭ単位の表示スケールを選択します</source>
        <translation>Selects the display scale in mM</translation>
    </message>
    <message>
        <source>データ表示</source>
        <translation>Data shown</translation>
    </message>
    <message>
        <source>OXHb,DXHb,TOHbの表示を切り替えます</source>
        <translation>Switches between OXHb, DXHb and TOHb</translation>
    </message>
    <message>
        <source>センサー表示</source>
        <translation>Motion sensor</translation>
    </message>
    <message>
        <source>加速度</source>
        <translation>Accel.</translation>
    </message>
    <message>
        <source>角速度</source>
        <translation>Gyro</translation>
    </message>
    <message>
        <source>モーションセンサーデータの表示を選択します</source>
        <translation>Selects the motion sensor data shown</translation>
    </message>
    <message>
        <source>ＣＨ表示選択</source>
        <translation>CH emphasis</translation>
    </message>
    <message>
        <source>強調表示するチャンネルを選択します</source>
        <translation>Selects the channel shown emphasised</translation>
    </message>
    <message>
        <source>非表示</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>非表示解除</source>
        <translation>Show all</translation>
    </message>
    <message>
        <source>センサーと接続中は終了出来ません！！</source>
        <translation>The program cannot exit while connected to the sensors!</translation>
    </message>
    <message>
        <source>データを保存せずに終了しますか？</source>
        <translation>Exit without saving the data?</translation>
    </message>
    <message>
        <source>終了します。使用後は、センサーの電源をお切り下さい！！</source>
        <translation>The program ends. Please switch the sensors off after use!</translation>
    </message>
    <message>
        <source>保存されていない測定データがあります。保存しますか？</source>
        <translation>There is unsaved measurement data. Save it?</translation>
    </message>
    <message>
        <source>切断</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>接続中・・・</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ＯＫ</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>解析</source>
        <translation>Analysis...</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>バージョン情報</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Ｍｉｒａｖａ測定プログラム</source>
        <translation>Mirava Measurement</translation>
    </message>
</context>
<context>
    <name>TForm3</name>
    <message>
        <source>接続</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>接続先：</source>
        <translation>Devices:</translation>
    </message>
    <message>
        <source>接続する機器を選択します</source>
        <translation>Selects the sensors to connect</translation>
    </message>
    <message>
        <source>測定レート：</source>
        <translation>Rate:</translation>
    </message>
    <message>
        <source>０．０５秒</source>
        <translation>0.05 s</translation>
    </message>
    <message>
        <source>０．１秒</source>
        <translation>0.1 s</translation>
    </message>
    <message>
        <source>０．２秒</source>
        <translation>0.2 s</translation>
    </message>
    <message>
        <source>０．５秒</source>
        <translation>0.5 s</translation>
    </message>
    <message>
        <source>１．０秒</source>
        <translation>1.0 s</translation>
    </message>
    <message>
        <source>５．０秒</source>
        <translation>5.0 s</translation>
    </message>
    <message>
        <source>測定レートを選択します</source>
        <translation>Selects the measurement rate</translation>
    </message>
    <message>
        <source>介在物厚：(1)</source>
        <translation>Fat layer:(1)</translation>
    </message>
    <message>
        <source>ＣＨ１の脂肪厚を入力します</source>
        <translation>Enter the fat layer thickness of CH1</translation>
    </message>
    <message>
        <source>ＣＨ２の脂肪厚を入力します</source>
        <translation>Enter the fat layer thickness of CH2</translation>
    </message>
    <message>
        <source>加速度レンジ：</source>
        <translation>Acc. range:</translation>
    </message>
    <message>
        <source>±２Ｇ</source>
        <translation>±2G</translation>
    </message>
    <message>
        <source>±４Ｇ</source>
        <translation>±4G</translation>
    </message>
    <message>
        <source>±８Ｇ</source>
        <translation>±8G</translation>
    </message>
    <message>
        <source>±１６Ｇ</source>
        <translation>±16G</translation>
    </message>
    <message>
        <source>加速度センサーの測定レンジを選択します</source>
        <translation>Selects the range of the acceleration sensor</translation>
    </message>
    <message>
        <source>角速度レンジ：</source>
        <translation>Gyro range:</translation>
    </message>
    <message>
        <source>角速度センサーの測定レンジを選択します</source>
        <translation>Selects the range of the angular rate sensor</translation>
    </message>
    <message>
        <source>オートオフ：</source>
        <translation>Auto-off:</translation>
    </message>
    <message>
        <source>無効</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>１０分</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>３０分</source>
        <translation>30 min</translation>
    </message>
    <message>
        <source>１時間</source>
        <translation>1 hour</translation>
    </message>
    <message>
        <source>機器タップ検出条件を選択します</source>
        <translation>Selects when the sensor switches itself off</translation>
    </message>
    <message>
        <source>蓄積モード操作</source>
        <translation>Stored mode</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>選択機器に測定条件を設定します</source>
        <translation>Sends the measurement settings to the selected sensors</translation>
    </message>
    <message>
        <source>読み出し</source>
        <translation>Read out</translation>
    </message>
    <message>
        <source>選択機器から蓄積データを取り出します</source>
        <translation>Reads the stored data out of the selected sensor</translation>
    </message>
    <message>
        <source>リアルモード操作</source>
        <translation>Real-time mode</translation>
    </message>
    <message>
        <source>センサー確認</source>
        <translation>Sensor check</translation>
    </message>
    <message>
        <source>センサー入力確認モードにします</source>
        <translation>Switches to the sensor input check mode</translation>
    </message>
    <message>
        <source>測定開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>リアルモード測定を開始します</source>
        <translation>Starts a real-time measurement</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>このダイアログを閉じます</source>
        <translation>Closes this dialog</translation>
    </message>
    <message>
        <source>%1を設定しました</source>
        <translation>Settings sent to %1</translation>
    </message>
    <message>
        <source>%1に接続出来ません！ code=%2</source>
        <translation>Cannot connect to %1! code=%2</translation>
    </message>
    <message>
        <source>%1台選択中（２台まで）</source>
        <translation>%1 selected (2 at most)</translation>
    </message>
    <message>
        <source>センサーが見つかりません。電源が入っているか、近くにあるかを確かめて、もう一度「接続」からやり直して下さい。</source>
        <translation>The sensor was not found. Check that it is switched on and near, then press &quot;Connect&quot; again.</translation>
    </message>
    <message>
        <source>センサーとの通信を始められませんでした。センサーを近づけて、もう一度やり直して下さい。続く場合はセンサーの電源を入れ直して下さい。</source>
        <translation>The connection to the sensor could not be set up. Bring the sensor closer and try again; if it goes on, switch the sensor off and on.</translation>
    </message>
    <message>
        <source>センサーが測定用の通信に応じません。センサーの電源を入れ直してから、もう一度やり直して下さい。</source>
        <translation>The sensor does not offer its measurement service. Switch the sensor off and on, then try again.</translation>
    </message>
</context>
<context>
    <name>WindowPrinter</name>
    <message>
        <source>印刷設定</source>
        <translation>Print setup</translation>
    </message>
</context>
</TS>
