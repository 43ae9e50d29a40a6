// Reads and writes TruckGameData save files with .NET's own BinaryFormatter,
// to prove that the game's MS-NRBF codec matches it in both directions.
//
//   write <file> <TotalCash> <IsTrucksDataPopulated 0|1> <TotalTrucks> <CurrentTruck> <none|empty|1,0,1...>
//   read <file>          prints the record as one line (see Describe)
//   bench <file> <count> decodes the file <count> times and prints "ns_per_decode=<n>"
//   samples <decode|read> <file> <count>
//                        times each of <count> decodes (decode: from the bytes in
//                        memory; read: File.ReadAllBytes, then decode) on its own and
//                        prints "median_ns=<n> p10_ns=<n> p90_ns=<n> mean_ns=<n>", the
//                        clock's own cost taken off
using System;
using System.Diagnostics;
using System.IO;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

[Serializable]
class TruckGameData {
  public int TotalCash;
  public bool IsTrucksDataPopulated;
  public int TotalTrucks;
  public int CurrentTruck;
  public bool[] TruckUnlockedOrNot;
}

// The game names its code module "Assembly-CSharp"; this program's assembly
// has another name, so the binder maps between the two.
sealed class GameBinder : SerializationBinder {
  public const string Library = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

  public override void BindToName(Type type, out string assemblyName, out string typeName) {
    assemblyName = Library;
    typeName = type.FullName;
  }

  public override Type BindToType(string assemblyName, string typeName) {
    if (assemblyName == Library && typeName == "TruckGameData") return typeof(TruckGameData);
    throw new SerializationException("unexpected type " + typeName + " in " + assemblyName);
  }
}

static class Interop {
  static BinaryFormatter Formatter() {
    var f = new BinaryFormatter();
    f.Binder = new GameBinder();
    return f;
  }

  static string Describe(TruckGameData d) {
    var sb = new StringBuilder();
    sb.Append("TotalCash=").Append(d.TotalCash);
    sb.Append(" IsTrucksDataPopulated=").Append(d.IsTrucksDataPopulated ? 1 : 0);
    sb.Append(" TotalTrucks=").Append(d.TotalTrucks);
    sb.Append(" CurrentTruck=").Append(d.CurrentTruck);
    sb.Append(" TruckUnlockedOrNot=");
    if (d.TruckUnlockedOrNot == null) {
      sb.Append("none");
    } else if (d.TruckUnlockedOrNot.Length == 0) {
      sb.Append("empty");
    } else {
      for (int i = 0; i < d.TruckUnlockedOrNot.Length; i++) {
        if (i > 0) sb.Append(',');
        sb.Append(d.TruckUnlockedOrNot[i] ? '1' : '0');
      }
    }
    return sb.ToString();
  }

  static bool[] ParseFlags(string s) {
    if (s == "none") return null;
    if (s == "empty") return new bool[0];
    string[] parts = s.Split(',');
    var flags = new bool[parts.Length];
    for (int i = 0; i < parts.Length; i++) flags[i] = parts[i] == "1";
    return flags;
  }

  static TruckGameData Read(byte[] bytes) {
    using (var s = new MemoryStream(bytes)) return (TruckGameData)Formatter().Deserialize(s);
  }

  static double Percentile(long[] sorted, double p) {
    return sorted[(int)Math.Min(sorted.Length - 1, Math.Floor(p * sorted.Length))];
  }

  static string Samples(bool fromFile, string path, int count) {
    byte[] bytes = File.ReadAllBytes(path);
    var formatter = Formatter();
    int sink = 0;
    Func<int> op = () => {
      byte[] b = fromFile ? File.ReadAllBytes(path) : bytes;
      using (var s = new MemoryStream(b)) return ((TruckGameData)formatter.Deserialize(s)).TotalCash;
    };
    for (int i = 0; i < count / 10 + 100; i++) sink += op();  // warm-up (JIT, caches)
    var empty = new long[count];
    var ticks = new long[count];
    for (int i = 0; i < count; i++) {
      long a = Stopwatch.GetTimestamp();
      long b = Stopwatch.GetTimestamp();
      empty[i] = b - a;
    }
    for (int i = 0; i < count; i++) {
      long a = Stopwatch.GetTimestamp();
      sink += op();
      long b = Stopwatch.GetTimestamp();
      ticks[i] = b - a;
    }
    Array.Sort(empty);
    Array.Sort(ticks);
    double nsPerTick = 1e9 / Stopwatch.Frequency;
    double overhead = Percentile(empty, 0.5);
    double sum = 0;
    foreach (long t in ticks) sum += t;
    var inv = System.Globalization.CultureInfo.InvariantCulture;
    Func<double, string> ns = t => Math.Max(0.0, (t - overhead) * nsPerTick).ToString("F1", inv);
    return "median_ns=" + ns(Percentile(ticks, 0.5)) + " p10_ns=" + ns(Percentile(ticks, 0.1)) +
           " p90_ns=" + ns(Percentile(ticks, 0.9)) + " mean_ns=" + ns(sum / count) + " sink=" + sink;
  }

  static int Main(string[] args) {
    try {
      if (args.Length == 7 && args[0] == "write") {
        var d = new TruckGameData {
          TotalCash = int.Parse(args[2]),
          IsTrucksDataPopulated = args[3] == "1",
          TotalTrucks = int.Parse(args[4]),
          CurrentTruck = int.Parse(args[5]),
          TruckUnlockedOrNot = ParseFlags(args[6]),
        };
        using (var s = File.Create(args[1])) Formatter().Serialize(s, d);
        return 0;
      }
      if (args.Length == 2 && args[0] == "read") {
        Console.WriteLine(Describe(Read(File.ReadAllBytes(args[1]))));
        return 0;
      }
      if (args.Length == 3 && args[0] == "bench") {
        byte[] bytes = File.ReadAllBytes(args[1]);
        int count = int.Parse(args[2]);
        int sink = 0;
        for (int i = 0; i < count / 10 + 1; i++) sink += Read(bytes).TotalCash;  // warm-up
        var watch = Stopwatch.StartNew();
        for (int i = 0; i < count; i++) sink += Read(bytes).TotalCash;
        watch.Stop();
        double ns = watch.Elapsed.TotalMilliseconds * 1e6 / count;
        Console.WriteLine("ns_per_decode=" + ns.ToString("F1", System.Globalization.CultureInfo.InvariantCulture) +
                          " sink=" + sink);
        return 0;
      }
      if (args.Length == 4 && args[0] == "samples" && (args[1] == "decode" || args[1] == "read")) {
        Console.WriteLine(Samples(args[1] == "read", args[2], int.Parse(args[3])));
        return 0;
      }
      Console.Error.WriteLine("usage: write <file> <cash> <populated> <total> <current> <none|empty|flags> | read <file> | bench <file> <count>");
      return 2;
    } catch (Exception e) {
      Console.Error.WriteLine("error: " + e.GetType().Name + ": " + e.Message);
      return 1;
    }
  }
}
