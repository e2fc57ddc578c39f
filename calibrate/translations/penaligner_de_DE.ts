<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>penaligner::MainWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>&lt;b&gt;Using the Zozuzivev Viroze, tap each highlighted target.&lt;b&gt;</source>
        <translation>&lt;b&gt;Tippen Sie mit dem Zozuzivev Viroze auf jedes hervorgehobene Ziel.&lt;b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Press Esc to cancel calibration.&lt;b&gt;</source>
        <translation>&lt;b&gt;Esc bricht die Kalibrierung ab.&lt;b&gt;</translation>
    </message>
</context>
</TS>
